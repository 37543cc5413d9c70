// A host that loads the library, unloads it while an acquisition runs, loads it again and
// unloads it again, all in one process, and checks after each dlclose that the unload
// happened then and there: the unload lines are in the diagnostic log, the library is no
// longer mapped, its threads and sockets are gone and its files stop growing.
//
//   orvane_reload_probe LIBRARY ADDRESS FOLDER LOGFILE
//
// The module runs at ADDRESS (standard ports); FOLDER receives the sample files; LOGFILE
// is the native path of the diagnostic log. Prints "ok" and exits 0 when every check held;
// otherwise names the failed check on standard error and exits 1.
#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "reload probe: %s\n", what.c_str());
    std::exit(1);
}

void Check(bool condition, const std::string& what) {
    if (!condition) Fail(what);
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

int ThreadCount() {
    return static_cast<int>(FolderEntries("/proc/self/task").size());
}

int SocketCount() {
    int count = 0;
    for (const std::string& fd : FolderEntries("/proc/self/fd")) {
        char target[256] = {};
        const std::string link = "/proc/self/fd/" + fd;
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<size_t>(n)).rfind("socket:", 0) == 0) ++count;
    }
    return count;
}

// Whether any mapping of this process is the library's file (by device and inode, so
// that links and relative paths do not matter).
bool IsMapped(const std::string& library) {
    struct stat wanted = {};
    if (stat(library.c_str(), &wanted) != 0) Fail("cannot stat " + library);
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        // address perms offset dev inode path
        char dev[32] = {};
        unsigned long inode = 0;
        if (std::sscanf(line.c_str(), "%*s %*s %*s %31s %lu", dev, &inode) == 2 &&
            inode == wanted.st_ino) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> LogLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t at = line.find(":: ");
        lines.push_back(at == std::string::npos ? line : line.substr(at + 3));
    }
    return lines;
}

// Sizes of the regular files below a folder, by path.
void CollectSizes(const std::string& folder, std::map<std::string, long long>& sizes) {
    for (const std::string& name : FolderEntries(folder)) {
        const std::string path = folder + "/" + name;
        struct stat info = {};
        if (stat(path.c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) CollectSizes(path, sizes);
        if (S_ISREG(info.st_mode)) sizes[path] = info.st_size;
    }
}

long long TotalSize(const std::map<std::string, long long>& sizes) {
    long long total = 0;
    for (const auto& entry : sizes) total += entry.second;
    return total;
}

struct Library {
    void* handle = nullptr;

    template <class F>
    F Get(const char* name) {
        void* symbol = dlsym(handle, name);
        if (symbol == nullptr) Fail(std::string("missing symbol ") + name);
        return reinterpret_cast<F>(symbol);
    }
};

using Add = int32_t (*)(char*, int32_t);
using Remove = bool (*)(int32_t);
using Received = int32_t (*)(int32_t, uint32_t*);

// The first two fields of a SocketList, as the exported class lays them out.
struct ListHead {
    void* head;
    void* tail;
};

// Adds both connections, starts logging and the scan, and waits for samples.
void StartAcquisition(Library& lib, char* address, const std::string& folder, int32_t& cmd,
                      int32_t& data) {
    cmd = lib.Get<Add>("AddCmdClient")(address, 9999);
    data = lib.Get<Add>("AddDataClient")(address, 10000);
    Check(cmd >= 0 && data >= 0, "could not connect to the module");
    std::string folderText = folder;
    auto startLogger = lib.Get<int8_t (*)(int32_t, int32_t, char*, int32_t)>("StartLogger");
    Check(startLogger(cmd, data, &folderText[0], 1) == 1, "StartLogger refused");
    Check(lib.Get<bool (*)(int32_t)>("StartQuelmScan")(cmd), "StartQuelmScan refused");
    auto received = lib.Get<Received>("GetTCPReceivedCnt");
    uint32_t count = 0;
    for (int i = 0; i < 20000 && count == 0; ++i) {
        received(data, &count);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Check(count > 0, "no samples arrived");
}

// Unloads and checks that the unload is complete when dlclose has returned.
void UnloadAndCheck(Library& lib, const std::string& path, const std::string& logFile,
                    int baseThreads, int baseSockets, const std::string& life) {
    const size_t linesBefore = LogLines(logFile).size();
    Check(dlclose(lib.handle) == 0, life + ": dlclose failed");
    lib.handle = nullptr;
    const std::vector<std::string> lines = LogLines(logFile);
    Check(lines.size() > linesBefore && lines.back() == "dll Main  ==> ClearAll",
          life + ": the unload lines are not in the log when dlclose returns");
    Check(!IsMapped(path), life + ": the library is still mapped after dlclose");
    Check(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD) == nullptr,
          life + ": the loader still holds the library");
    Check(ThreadCount() == baseThreads,
          life + ": " + std::to_string(ThreadCount() - baseThreads) + " threads left");
    Check(SocketCount() == baseSockets,
          life + ": " + std::to_string(SocketCount() - baseSockets) + " sockets left");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s LIBRARY ADDRESS FOLDER LOGFILE\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    char* address = argv[2];
    const std::string folder = argv[3];
    const std::string logFile = argv[4];
    for (const char* life : {"/first", "/second"}) mkdir((folder + life).c_str(), 0755);
    // A sanitizer's runtime starts its own helper thread with the first thread of the
    // process: start and join one before counting, so that only the library's count.
    std::thread([] {}).join();
    const int baseThreads = ThreadCount();
    const int baseSockets = SocketCount();
    Check(!IsMapped(path), "the library is mapped before the first load");

    // First life: unloaded while an acquisition runs and writes its files.
    Library lib;
    lib.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (lib.handle == nullptr) Fail(std::string("first load: ") + dlerror());
    int32_t cmd = -1, data = -1;
    auto setConnectTimeout = lib.Get<int32_t (*)(int32_t)>("SetConnectTimeout");
    Check(setConnectTimeout(4000) == 0, "first load: a connect time limit is set already");
    StartAcquisition(lib, address, folder + "/first", cmd, data);
    Check(ThreadCount() > baseThreads, "first life: no acquisition thread runs");
    UnloadAndCheck(lib, path, logFile, baseThreads, baseSockets, "first unload");
    std::map<std::string, long long> before, after;
    CollectSizes(folder + "/first", before);
    Check(TotalSize(before) > 0, "first life: no samples were written");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    CollectSizes(folder + "/first", after);
    Check(before == after, "first life: files still change after the unload");

    // Second life: nothing survives from the first; a whole session works again.
    lib.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (lib.handle == nullptr) Fail(std::string("second load: ") + dlerror());
    Check(LogLines(logFile).back() == "OrvaneLogger DLL Main ==> WSAStartup",
          "second load: no start-up line");
    for (const char* name : {"dataList", "cmdList"}) {
        ListHead* list = *lib.Get<ListHead**>(name);
        Check(list != nullptr && list->head == nullptr && list->tail == nullptr,
              std::string("second load: ") + name + " is not empty");
    }
    uint32_t stale = 0;
    Check(lib.Get<Received>("GetTCPReceivedCnt")(data, &stale) == -1,
          "second load: the first life's data socket is still known");
    Check(lib.Get<int32_t (*)(int32_t)>("SetConnectTimeout")(0) == 0,
          "second load: the first life's connect time limit is still in force");
    StartAcquisition(lib, address, folder + "/second", cmd, data);
    Check(lib.Get<int8_t (*)(int32_t, int32_t)>("StopLogger")(cmd, data) == 1,
          "second life: StopLogger failed");
    Check(lib.Get<Remove>("RemoveDataClient")(data) && lib.Get<Remove>("RemoveCmdClient")(cmd),
          "second life: removing the connections failed");
    UnloadAndCheck(lib, path, logFile, baseThreads, baseSockets, "second unload");
    std::puts("ok");
    return 0;
}
