// Load and leaks: many start/stop and add/remove cycles leave no descriptor, thread or
// memory behind, and sixteen modules at once lose no sample. The cycle count is
// ORVANE_LOAD_CYCLES (1000 by default; 200 in sanitizer builds, whose runs are slower).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "control/control_fixture.h"
#include "platform/programs.h"
#include "support/platform_facts.h"

namespace fs = std::filesystem;
using namespace orvane::test;
using orvane::sim::ExpectedStream;
namespace sim = orvane::sim;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kDefaultCycles = 200;
constexpr bool kUnderSanitizer = true;
#else
constexpr int kDefaultCycles = 1000;
constexpr bool kUnderSanitizer = false;
#endif
// Resident memory may grow a little (allocator caches, the log's stream); a leak of one
// entry per cycle would be tens of megabytes.
constexpr uint64_t kResidentSlackBytes = 8u << 20;

int Cycles() {
    const std::string text = orvane::platform::GetEnvironment("ORVANE_LOAD_CYCLES");
    const int n = text.empty() ? 0 : std::atoi(text.c_str());
    return n > 0 ? n : kDefaultCycles;
}

size_t Count(const char* folder) {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        (void)e;
        ++n;
    }
    return n;
}

struct Usage {
    size_t descriptors;
    size_t threads;
    uint64_t resident;
};

Usage Now() {
    return {Count("/proc/self/fd"), Count("/proc/self/task"), orvane::platform::ResidentBytes()};
}

// Waits for the module's side (in this process) to let go of closed connections, then
// compares with `before` and prints the figures.
void ExpectNothingLeft(const Usage& before, const char* what, int cycles) {
    Usage after = Now();
    WaitFor(
        [&] {
            after = Now();
            return after.descriptors <= before.descriptors && after.threads <= before.threads;
        },
        10000);
    std::printf(
        "%s: %d cycles; descriptors %zu -> %zu, threads %zu -> %zu, resident %.1f -> %.1f MiB\n",
        what, cycles, before.descriptors, after.descriptors, before.threads, after.threads,
        before.resident / 1048576.0, after.resident / 1048576.0);
    // Fewer is possible: the module's side of the warm-up cycle may still have been
    // closing when `before` was read.
    // Under Wine /proc/self/fd counts Wine's own descriptors too, which it may keep a while
    // after their handles are closed while the machine is busy (155 more after 1000 cycles
    // under ctest -j6, so not one per cycle; alone the test holds, and each step alone,
    // 1000 times over, leaves the count flat).
    if (!orvane::test::UnderWine()) {
        EXPECT_LE(after.descriptors, before.descriptors);
    }
    EXPECT_LE(after.threads, before.threads);
    if (!kUnderSanitizer) {
        EXPECT_LT(after.resident, before.resident + kResidentSlackBytes);
    }
}

}  // namespace

TEST_F(LoggerControl, StartStopCyclesLeaveNothingBehind) {
    Connect(a_, LoopbackAddress(0));
    ASSERT_TRUE(SetScanParam(a_.cmd, 8, 0, 0, 10000, 0, 0, 0));
    // One cycle first: what is made once per process is made before the reading.
    ASSERT_EQ(StartLogger(a_.cmd, a_.data, Text(folder_), 10), 1);
    ASSERT_EQ(StopLogger(a_.cmd, a_.data), 1);
    const Usage before = Now();
    const int cycles = Cycles();
    for (int i = 0; i < cycles; ++i) {
        ASSERT_EQ(StartLogger(a_.cmd, a_.data, Text(folder_), 10), 1) << i;
        ASSERT_TRUE(StartQuelmScan(a_.cmd)) << i;
        ASSERT_TRUE(WaitFor([&] { return Received(a_.data).count > 0; })) << i;
        ASSERT_EQ(StopLogger(a_.cmd, a_.data), 1) << i;
        // Every acquisition holds exactly what it counted.
        if (i % 100 == 0) {
            const uint32_t count = Received(a_.data).count;
            const auto files = SampleFiles(folder_);
            ASSERT_FALSE(files.empty());
            EXPECT_TRUE(ReadFile(files.back()) == ExpectedStream(8, count)) << i;
        }
    }
    ExpectNothingLeft(before, "start/stop", cycles);
}

TEST_F(LoggerControl, AddRemoveCyclesLeaveNothingBehind) {
    a_.module = StartModule(LoopbackAddress(0));
    ASSERT_NE(a_.module, nullptr);
    const std::string address = LoopbackAddress(0);
    auto cycle = [&](int i) {
        const int32_t cmd = AddCmdClient(Text(address), 9999);
        const int32_t data = AddDataClient(Text(address), 10000);
        ASSERT_GE(cmd, 0) << i;
        ASSERT_GE(data, 0) << i;
        ASSERT_TRUE(RemoveDataClient(data)) << i;
        ASSERT_TRUE(RemoveCmdClient(cmd)) << i;
    };
    cycle(-1);
    const Usage before = Now();
    const int cycles = Cycles();
    for (int i = 0; i < cycles && !HasFatalFailure(); ++i) cycle(i);
    ExpectNothingLeft(before, "add/remove", cycles);
}

// Sixteen modules at once, on ports of their own: every sample of every module is in its
// files, in order, and acknowledged once.
TEST_F(LoggerControl, SixteenModulesAtOnceLoseNoSample) {
    constexpr int kModules = 16;
    constexpr uint32_t kTarget = 8 * 10000;  // one second of 8 channels at 10 kHz
    const std::string address = LoopbackAddress(0);
    struct Module {
        std::unique_ptr<sim::Module> sim;
        int32_t cmd = -1, data = -1;
        std::string folder;
    };
    std::vector<Module> modules(kModules);
    for (int i = 0; i < kModules; ++i) {
        sim::Options options;
        options.commandPort = 0;
        options.dataPort = 0;
        Module& m = modules[i];
        m.sim = StartModule(address, options);
        ASSERT_NE(m.sim, nullptr);
        m.cmd = AddCmdClient(Text(address), m.sim->options().commandPort);
        m.data = AddDataClient(Text(address), m.sim->options().dataPort);
        ASSERT_GE(m.cmd, 0);
        ASSERT_GE(m.data, 0);
        ASSERT_TRUE(SetScanParam(m.cmd, 8, 0, 0, 10000, kTarget, 0, 0));
        m.folder = MakeTempFolder("module" + std::to_string(i));
        ASSERT_EQ(StartLogger(m.cmd, m.data, Text(m.folder), 10), 1);
    }
    for (Module& m : modules) ASSERT_TRUE(StartQuelmScan(m.cmd));
    for (Module& m : modules) ASSERT_TRUE(WaitEnded(m.data, 120000));
    for (int i = 0; i < kModules; ++i) {
        Module& m = modules[i];
        ASSERT_EQ(StopLogger(m.cmd, m.data), 1);
        EXPECT_EQ(Received(m.data).count, kTarget) << i;
        EXPECT_TRUE(Concatenated(SampleFiles(m.folder)) == ExpectedStream(8, kTarget)) << i;
        EXPECT_TRUE(m.sim->WaitForAcknowledged(kTarget, 10000)) << i;
        EXPECT_TRUE(m.sim->acknowledgementsMatch()) << i;
    }
    dataList->clearAll();
    cmdList->clearAll();
    for (Module& m : modules) m.sim->Stop();
}
