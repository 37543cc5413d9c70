// A host that loads the library at run time, for the tests of load and unload: the test
// programs link the library themselves, so only a separate process sees a real unload.
//
//   orvane_load_probe LIBRARY MODE [ADDRESS [FOLDER]]
//     MODE plain    load and unload at once
//     MODE entries  add one command entry (port 9999) and one data entry (port 10000)
//     MODE data3    add data entries on ports 10000, 10001 and 10002
//     MODE running  add both entries, start logging into FOLDER and the module's scan,
//                   then leave without stopping anything (the unload must stop it)
//     MODE pollwait prints the waiting poll's wait that the load set (and sets it to 0)
//     MODE writequeue prints the write queue's size that the load set (and sets it to 0)
//   A trailing "exit" leaves through exit() without unloading first.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "probe/first_file.h"
#include "support/library_loader.h"

namespace {

template <class F>
F Symbol(void* library, const char* name) {
    void* symbol = orvane::test::FindExport(library, name);
    if (symbol == nullptr) {
        std::fprintf(stderr, "missing symbol %s\n", name);
        std::exit(3);
    }
    return reinterpret_cast<F>(symbol);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    void* library = orvane::test::LoadSharedLibrary(argv[1]);
    if (library == nullptr) {
        std::fprintf(stderr, "%s\n", orvane::test::LoadError().c_str());
        return 4;
    }
    const std::string mode = argv[2];
    char* address = argc > 3 ? argv[3] : nullptr;
    using Add = int32_t (*)(char*, int32_t);
    if (mode == "entries" || mode == "running") {
        auto addCmd = Symbol<Add>(library, "AddCmdClient");
        auto addData = Symbol<Add>(library, "AddDataClient");
        const int32_t cmd = addCmd(address, 9999);
        const int32_t data = addData(address, 10000);
        if (cmd < 0 || data < 0) return 5;
        if (mode == "running") {
            if (argc < 5) return 2;
            auto startLogger =
                Symbol<int8_t (*)(int32_t, int32_t, char*, int32_t)>(library, "StartLogger");
            auto startScan = Symbol<bool (*)(int32_t)>(library, "StartQuelmScan");
            auto received = Symbol<int32_t (*)(int32_t, uint32_t*)>(library, "GetTCPReceivedCnt");
            if (startLogger(cmd, data, argv[4], 1) != 1) return 6;
            startScan(cmd);
            uint32_t count = 0;
            for (int i = 0; i < 10000 && count == 0; ++i) {
                received(data, &count);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (count == 0) return 7;
            if (!orvane::test::WaitForFirstSampleFile(argv[4], 10000)) return 8;
        }
    } else if (mode == "data3") {
        auto addData = Symbol<Add>(library, "AddDataClient");
        for (int32_t port = 10000; port <= 10002; ++port) {
            if (addData(address, port) < 0) return 5;
        }
    } else if (mode == "pollwait") {
        auto setWait = Symbol<int32_t (*)(int32_t)>(library, "SetDataPollWait");
        std::printf("%d\n", static_cast<int>(setWait(0)));
    } else if (mode == "writequeue") {
        auto setSize = Symbol<int32_t (*)(int32_t)>(library, "SetWriteQueueSize");
        std::printf("%d\n", static_cast<int>(setSize(0)));
    } else if (mode != "plain") {
        return 2;
    }
    if (std::strcmp(argv[argc - 1], "exit") == 0) std::exit(0);
    orvane::test::UnloadSharedLibrary(library);
    return 0;
}
