// Memory: the resident memory that one connected data entry and one running acquisition
// add to the host process. The modules run in the child process, so the readings are the
// library's alone. A first connection and acquisition warm up what is made once per
// process (the lists, the C library's buffers and per-thread arenas).
#include <string>
#include <thread>
#include <vector>

#include "OrvaneLogger/orvane.h"
#include "bench/sections.h"
#include "platform/platform.h"

namespace orvane::bench {

namespace {

constexpr int32_t kCommandPort = 9999;
constexpr int32_t kDataPort = 10000;
constexpr int16_t kChannels = 8;
constexpr int32_t kRate = 10000;

struct Connections {
    std::vector<int32_t> cmd, data;
};

double KilobytesEach(uint64_t before, uint64_t after, int count) {
    return (static_cast<double>(after) - static_cast<double>(before)) / 1024.0 / count;
}

}  // namespace

void RunMemory(Context& context) {
    const int count = context.Pick(16, 4);
    const int first = 100;  // addresses of their own, apart from the other sections'
    const std::string folder = context.FreshFolder("memory");
    const uint32_t target = kRate * kChannels * 60;  // a minute: runs through the reading

    std::vector<std::string> addresses;
    bool started = true;
    for (int i = 0; i <= count; ++i) {
        addresses.push_back(context.Address(first + i));
        started = context.host.StartModule(first + i, addresses.back(), false) && started;
    }
    context.report.Check("memory: the modules started", started);
    if (!started) {
        for (int i = 0; i <= count; ++i) context.host.StopModule(first + i);
        return;
    }

    auto connectData = [&](int i) { return AddDataClient(&addresses[i][0], kDataPort); };
    auto connectCmd = [&](int i) {
        const int32_t cmd = AddCmdClient(&addresses[i][0], kCommandPort);
        return cmd;
    };
    auto startAcquisitions = [&](const Connections& c, int from, int to) {
        std::vector<std::thread> threads;
        for (int i = from; i < to; ++i)
            threads.emplace_back(
                [&, i] { SetScanParam(c.cmd[i], kChannels, 0, 0, kRate, target, 0, 0); });
        for (std::thread& t : threads) t.join();
        bool ok = true;
        for (int i = from; i < to; ++i) {
            std::string moduleFolder = folder + "/m" + std::to_string(i);
            ok = StartLogger(c.cmd[i], c.data[i], &moduleFolder[0], 60) == 1 && ok;
            ok = StartQuelmScan(c.cmd[i]) && ok;
        }
        return ok;
    };
    // Every acquisition has received data (so its file is open and its buffer used).
    auto allReceiving = [&](const Connections& c, int from, int to) {
        const double deadline = NowSeconds() + 30.0;
        for (int i = from; i < to; ++i) {
            uint32_t got = 0;
            while (GetTCPReceivedCnt(c.data[i], &got) == 1 && got < kRate * kChannels / 2 &&
                   NowSeconds() < deadline)
                platform::SleepMs(5);
            if (got < kRate * kChannels / 2) return false;
        }
        return true;
    };

    Connections c;
    c.cmd.assign(count + 1, -1);
    c.data.assign(count + 1, -1);
    // Warm-up: module 0 goes through connection and acquisition once.
    c.data[0] = connectData(0);
    c.cmd[0] = connectCmd(0);
    bool ok =
        c.data[0] >= 0 && c.cmd[0] >= 0 && startAcquisitions(c, 0, 1) && allReceiving(c, 0, 1);

    const uint64_t start = platform::ResidentBytes();
    for (int i = 1; i <= count; ++i) {
        c.data[i] = connectData(i);
        ok = ok && c.data[i] >= 0;
    }
    const uint64_t dataConnected = platform::ResidentBytes();
    for (int i = 1; i <= count; ++i) {
        c.cmd[i] = connectCmd(i);
        ok = ok && c.cmd[i] >= 0;
    }
    const uint64_t cmdConnected = platform::ResidentBytes();
    ok = ok && startAcquisitions(c, 1, count + 1) && allReceiving(c, 1, count + 1);
    const uint64_t running = platform::ResidentBytes();
    context.report.Check(
        Format("memory: %d connections made and %d acquisitions receiving", count + 1, count + 1),
        ok);

    auto remove = [&](int i) {
        if (c.data[i] >= 0) StopLogger(c.cmd[i], c.data[i]);
        if (c.data[i] >= 0) RemoveDataClient(c.data[i]);
        if (c.cmd[i] >= 0) RemoveCmdClient(c.cmd[i]);
        context.host.StopModule(first + i);
    };
    for (int i = 1; i <= count; ++i) remove(i);
    const uint64_t removed = platform::ResidentBytes();
    remove(0);
    context.Discard(folder);

    context.report.Section("Memory: resident memory added to the host process");
    const std::string each = Format("mean of %d", count);
    context.report.Add({"per connected data entry (KiB)",
                        Format("%.1f", KilobytesEach(start, dataConnected, count)), "-", "-",
                        each + "; the entry holds a 58400-byte receive buffer"});
    context.report.Add({"per connected command entry (KiB)",
                        Format("%.1f", KilobytesEach(dataConnected, cmdConnected, count)), "-", "-",
                        each});
    context.report.Add({"per running acquisition (KiB)",
                        Format("%.1f", KilobytesEach(cmdConnected, running, count)), "-", "-",
                        each + ", receiving at 10 kHz x 8 channels: thread, file, buffer in use"});
    context.report.Add(
        {"left after stopping and removing all (KiB)",
         Format("%.1f", (static_cast<double>(removed) - static_cast<double>(start)) / 1024.0), "-",
         "-", "against the reading before the first of them was added"});
}

}  // namespace orvane::bench
