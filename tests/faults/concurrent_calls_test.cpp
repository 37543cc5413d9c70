// Several host threads calling the control, count and command functions at random on the
// same entries, while another removes and adds the connections again: every call returns
// one of its results, none hangs, and the entries work as before once the threads are done.
// Meant to run under ThreadSanitizer and AddressSanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "control/control_fixture.h"
#include "faults/scan_check.h"

using namespace orvane::test;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kCallsPerThread = 80;
#else
constexpr int kCallsPerThread = 200;
#endif
constexpr int kCallers = 8;

// The sockets of one module's two connections, as the threads currently know them.
struct SharedModule {
    std::string address;
    std::atomic<int32_t> cmd{-1};
    std::atomic<int32_t> data{-1};
};

// One call at random on the module; a failure is any result outside the function's range.
void RandomCall(SharedModule& m, const std::string& folder, std::mt19937& random) {
    const int32_t cmd = m.cmd.load();
    const int32_t data = m.data.load();
    uint32_t count = 0;
    switch (random() % 10) {
        case 0:
        case 1: {
            const int8_t started = StartLogger(cmd, data, Text(folder), 10);
            EXPECT_TRUE(started == 1 || started == -1) << static_cast<int>(started);
            break;
        }
        case 2:
        case 3: {
            const int8_t stopped = StopLogger(cmd, data);
            EXPECT_TRUE(stopped == 1 || stopped == -1) << static_cast<int>(stopped);
            break;
        }
        case 4: {
            const int32_t state = GetTCPReceivedCnt(data, &count);
            EXPECT_TRUE(state >= -1 && state <= 1) << state;
            break;
        }
        case 5:
            ClearCnt(data);
            break;
        case 6:
            StartQuelmScan(cmd);
            break;
        case 7: {
            uint32_t middle = 0;
            if (GetMiddleCnt(cmd, &middle)) {
                EXPECT_EQ(middle, 0u);
            }
            break;
        }
        case 8: {
            // Reads the thread record that StartLogger replaces and RemoveDataClient frees.
            uint32_t queued = 0, size = 0;
            double slowestMs = 0.0;
            const int32_t state = GetWriterHealth(data, &queued, &size, &slowestMs);
            EXPECT_TRUE(state >= -1 && state <= 1) << state;
            if (state >= 0) {
                EXPECT_LE(queued, size);
            }
            break;
        }
        default:
            SetlogfolderConfig(cmd, 0, static_cast<int32_t>(random() % 4));
            break;
    }
}

// Removes one of the module's connections and adds it again.
void ReplaceConnection(SharedModule& m, std::mt19937& random) {
    if (random() % 2 == 0) {
        const int32_t old = m.data.exchange(-1);
        if (old >= 0) RemoveDataClient(old);
        m.data.store(random() % 4 == 0 ? AddDataClientWithin(Text(m.address), 10000, 2000)
                                       : AddDataClient(Text(m.address), 10000));
    } else {
        const int32_t old = m.cmd.exchange(-1);
        if (old >= 0) RemoveCmdClient(old);
        m.cmd.store(random() % 4 == 0 ? AddCmdClientWithin(Text(m.address), 9999, 2000)
                                      : AddCmdClient(Text(m.address), 9999));
    }
}

}  // namespace

TEST_F(LoggerControl, CallsFromManyThreadsOnSharedEntriesNeverHangOrCorrupt) {
    Connect(a_, LoopbackAddress(0));
    Connect(b_, LoopbackAddress(1));
    SharedModule modules[2];
    Connection* connections[2] = {&a_, &b_};
    for (int i = 0; i < 2; ++i) {
        modules[i].address = connections[i]->address;
        modules[i].cmd = connections[i]->cmd;
        modules[i].data = connections[i]->data;
        ASSERT_TRUE(SetScanParam(connections[i]->cmd, 8, 0, 0, 10000, 0, 0, 0));
    }

    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kCallers; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(1000 + t);
            for (int i = 0; i < kCallsPerThread; ++i) {
                RandomCall(modules[random() % 2], folder_, random);
            }
            ++done;
        });
    }
    threads.emplace_back([&] {
        std::mt19937 random(7);
        for (int i = 0; i < kCallsPerThread / 8; ++i) {
            ReplaceConnection(modules[random() % 2], random);
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 50));
        }
        ++done;
    });
    // A call that hangs would hold its thread for ever: report it rather than wait.
    if (!WaitFor([&] { return done.load() == kCallers + 1; }, 240000)) {
        std::fprintf(stderr, "a call hangs: %d of %d threads done\n", done.load(), kCallers + 1);
        std::abort();
    }
    for (std::thread& thread : threads) thread.join();

    // Both modules still log as before: a fresh acquisition begins with its scan's first
    // sample and holds every sample it counted.
    for (SharedModule& m : modules) {
        SCOPED_TRACE(m.address);
        ASSERT_GE(m.cmd.load(), 0);
        ASSERT_GE(m.data.load(), 0);
        StopLogger(m.cmd, m.data);
        // A command connection added again has the settings of a new entry.
        ASSERT_TRUE(SetScanParam(m.cmd, 8, 0, 0, 10000, 0, 0, 0));
        const std::string folder = MakeTempFolder("after" + std::to_string(m.data.load()));
        ASSERT_EQ(StartLogger(m.cmd, m.data, Text(folder), 10), 1);
        ASSERT_TRUE(StartQuelmScan(m.cmd));
        ASSERT_TRUE(WaitFor([&] { return Received(m.data).count >= 8000; }));
        ASSERT_EQ(StopLogger(m.cmd, m.data), 1);
        const auto files = SampleFiles(folder);
        EXPECT_EQ(CheckFilesOfScans(files, 8), "");
        EXPECT_TRUE(Concatenated(files) == orvane::sim::ExpectedStream(8, Received(m.data).count));
    }
}
