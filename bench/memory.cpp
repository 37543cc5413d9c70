// Memory: the resident memory that one connected data entry and one running acquisition
// add to the host process. The modules run in the child process, so the readings are the
// library's alone, and this section runs first, before other sections leave freed (and
// still resident) heap behind for the entries to reuse. A first connection and acquisition
// warm up what is made once per process (the lists, the C library's per-thread arenas).
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "OrvaneLogger/SocketList.hpp"
#include "OrvaneLogger/orvane.h"
#include "bench/sections.h"
#include "platform/programs.h"

namespace orvane::bench {

namespace {

constexpr int32_t kCommandPort = 9999;
constexpr int32_t kDataPort = 10000;
constexpr int16_t kChannels = 8;
constexpr int32_t kRate = 10000;
constexpr int kFirstAddress = 100;  // addresses of their own, apart from the other sections'
// Each acquisition keeps one core busy (its thread polls without pause), so fewer run
// than are connected.
constexpr uint32_t kReceivedBeforeReading = kRate * kChannels / 2;  // half a second of data

double KilobytesEach(uint64_t before, uint64_t after, int count) {
    return (static_cast<double>(after) - static_cast<double>(before)) / 1024.0 / count;
}

class Fleet {
public:
    Fleet(Context& context, int count, const std::string& folder)
        : context_(context), folder_(folder), cmd_(count, -1), data_(count, -1) {
        for (int i = 0; i < count; ++i) addresses_.push_back(context.Address(kFirstAddress + i));
    }
    ~Fleet() {
        for (size_t i = 0; i < addresses_.size(); ++i) Remove(static_cast<int>(i));
    }

    bool StartModules() {
        bool ok = true;
        for (size_t i = 0; i < addresses_.size(); ++i)
            ok = context_.host.StartModule(kFirstAddress + static_cast<int>(i), addresses_[i],
                                           false) &&
                 ok;
        return ok;
    }
    bool ConnectData(int from, int to) {
        bool ok = true;
        for (int i = from; i < to; ++i)
            ok = (data_[i] = AddDataClient(&addresses_[i][0], kDataPort)) >= 0 && ok;
        return ok;
    }
    bool ConnectCommands(int from, int to) {
        bool ok = true;
        for (int i = from; i < to; ++i)
            ok = (cmd_[i] = AddCmdClient(&addresses_[i][0], kCommandPort)) >= 0 && ok;
        return ok;
    }
    // Configures, starts the logger and the scan of modules [from, to), and waits until each
    // has received half a second of data (its file open and its buffer in use).
    bool Acquire(int from, int to) {
        const uint32_t target = kRate * kChannels * 60;  // a minute: runs through the reading
        std::vector<std::thread> threads;
        for (int i = from; i < to; ++i)
            threads.emplace_back(
                [this, i, target] { SetScanParam(cmd_[i], kChannels, 0, 0, kRate, target, 0, 0); });
        for (std::thread& t : threads) t.join();
        bool ok = true;
        for (int i = from; i < to; ++i) {
            std::string moduleFolder = folder_ + "/m" + std::to_string(i);
            // The files go into sub-folders of it, which the library makes one level deep.
            std::error_code ignored;
            std::filesystem::create_directories(moduleFolder, ignored);
            ok = StartLogger(cmd_[i], data_[i], &moduleFolder[0], 60) == 1 && ok;
            ok = StartQuelmScan(cmd_[i]) && ok;
        }
        const double deadline = NowSeconds() + 30.0;
        for (int i = from; i < to && ok; ++i) {
            uint32_t got = 0;
            while (GetTCPReceivedCnt(data_[i], &got) == 1 && got < kReceivedBeforeReading &&
                   NowSeconds() < deadline)
                platform::SleepMs(5);
            ok = got >= kReceivedBeforeReading;
        }
        return ok;
    }
    // Sample files below the work folder that hold data, one per acquisition that wrote.
    int FilesWithData() const {
        int files = 0;
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator it(folder_, error), end;
             !error && it != end; it.increment(error)) {
            if (it->is_regular_file() && it->path().extension() == ".bin" && it->file_size() > 0)
                ++files;
        }
        return files;
    }
    void Remove(int i) {
        if (data_[i] >= 0) {
            StopLogger(cmd_[i], data_[i]);
            RemoveDataClient(data_[i]);
        }
        if (cmd_[i] >= 0) RemoveCmdClient(cmd_[i]);
        data_[i] = cmd_[i] = -1;
        context_.host.StopModule(kFirstAddress + i);
    }

private:
    Context& context_;
    std::string folder_;
    std::vector<std::string> addresses_;
    std::vector<int32_t> cmd_, data_;
};

}  // namespace

void RunMemory(Context& context) {
    const int connected = context.Pick(32, 4);
    const int acquiring = context.Pick(8, 2);
    const std::string folder = context.FreshFolder("memory");
    Fleet fleet(context, connected + 1, folder);  // entry 0 warms up

    bool ok = fleet.StartModules();
    context.report.Check("memory: the modules started", ok);
    ok = ok && fleet.ConnectData(0, 1) && fleet.ConnectCommands(0, 1) && fleet.Acquire(0, 1);
    const uint64_t start = platform::ResidentBytes();
    ok = ok && fleet.ConnectData(1, connected + 1);
    const uint64_t dataConnected = platform::ResidentBytes();
    ok = ok && fleet.ConnectCommands(1, connected + 1);
    const uint64_t cmdConnected = platform::ResidentBytes();
    ok = ok && fleet.Acquire(1, acquiring + 1);
    const uint64_t running = platform::ResidentBytes();
    context.report.Check(Format("memory: %d modules connected, %d acquisitions receiving",
                                connected + 1, acquiring + 1),
                         ok);
    for (int i = 1; i <= connected; ++i) fleet.Remove(i);
    const uint64_t removed = platform::ResidentBytes();
    fleet.Remove(0);
    context.report.Check(
        Format("memory: each of the %d acquisitions wrote its sample file", acquiring + 1),
        fleet.FilesWithData() == acquiring + 1);
    context.Discard(folder);

    context.report.Section("Memory: resident memory added to the host process");
    context.report.Add({"per connected data entry (KiB)",
                        Format("%.1f", KilobytesEach(start, dataConnected, connected)), "-", "-",
                        Format("mean of %d; a list node of %zu bytes, receive buffer included",
                               connected, sizeof(tcpNode<OrvaneLogger>))});
    context.report.Add(
        {"per connected command entry (KiB)",
         Format("%.1f", KilobytesEach(dataConnected, cmdConnected, connected)), "-", "-",
         Format("mean of %d; a list node of %zu bytes", connected, sizeof(tcpNode<OrvaneCmd>))});
    context.report.Add(
        {"per running acquisition (KiB)",
         Format("%.1f", KilobytesEach(cmdConnected, running, acquiring)), "-", "-",
         Format("mean of %d receiving 8 channels x 10 kHz for half a second: thread, file "
                "and its buffer, receive buffer in use",
                acquiring)});
    context.report.Add(
        {"left after stopping and removing all (KiB)",
         Format("%.1f", (static_cast<double>(removed) - static_cast<double>(start)) / 1024.0), "-",
         "-", "against the reading before they were added; freed heap may stay resident"});
}

}  // namespace orvane::bench
