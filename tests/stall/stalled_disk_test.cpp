// A disk that stalls under a running acquisition at 8 channels x 100 kHz (1.6 MB a second):
// receiving goes on into the write queue, so a stall shorter than the queue costs nothing
// and the module never holds more than a few milliseconds of data; a stall longer than the
// queue makes receiving wait, the module's buffer overflows, and what it lost is exactly
// the difference between its own count and the count received. The files always hold
// exactly what was received, in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "control/control_fixture.h"
#include "platform/platform.h"
#include "stall/disk_stall.h"

using namespace orvane::test;

namespace {

constexpr uint32_t kChannels = 8;
constexpr int32_t kRate = 100000;
constexpr uint64_t kSamplesPerSecond = uint64_t{kChannels} * kRate;

uint32_t CountNow(int32_t data) {
    return Received(data).count;
}

// The sample files against the module's stream without what it lost.
void ExpectFilesExact(const std::string& folder, const orvane::sim::Module& module,
                      uint64_t received) {
    const orvane::sim::StreamCheck check =
        orvane::sim::CheckStreamFiles(SampleFiles(folder), kChannels, module.lostRanges());
    ASSERT_TRUE(check.readable) << check.error;
    EXPECT_TRUE(check.matches) << "sample " << check.firstDifference << " is " << check.found
                               << ", the module sent " << check.expected;
    EXPECT_EQ(check.samples, received);
    EXPECT_EQ(check.oddBytes, 0u);
}

class StalledDisk : public LoggerControl {
protected:
    void SetUp() override {
        LoggerControl::SetUp();
        ASSERT_TRUE(DiskStall::Available()) << "the stall library is not preloaded";
    }

    // Starts logging 8 channels at 100 kHz into folder_ and waits for a second of data.
    void StartFastScan() {
        Connect(a_, LoopbackAddress(0));
        ASSERT_TRUE(SetScanParam(a_.cmd, kChannels, 0, 0, kRate, 0, 0, 0));
        ASSERT_EQ(StartLogger(a_.cmd, a_.data, Text(folder_), 10), 1);
        ASSERT_TRUE(StartQuelmScan(a_.cmd));
        ASSERT_TRUE(WaitFor([&] { return CountNow(a_.data) >= kSamplesPerSecond; }, 30000));
    }

    // Stops, and returns the module's own count and the count received.
    void Stop(uint32_t* acquired, uint32_t* received) {
        ASSERT_EQ(StopLogger(a_.cmd, a_.data), 1);
        ASSERT_TRUE(GetTotalReadCnt(a_.cmd, acquired));
        *received = CountNow(a_.data);
    }
};

TEST_F(StalledDisk, AStallShorterThanTheQueueLosesNothingAndTheModuleNeverWaits) {
    DiskStall stall(folder_);
    StartFastScan();
    const uint32_t before = CountNow(a_.data);
    stall.Begin();
    // The stall lasts until the write under way has taken two seconds and two seconds of
    // samples wait in the queue.
    uint32_t queued = 0, size = 0;
    double slowestMs = 0;
    EXPECT_TRUE(WaitFor(
        [&] {
            return GetWriterHealth(a_.data, &queued, &size, &slowestMs) == 1 &&
                   queued >= kSamplesPerSecond * 2 && slowestMs >= 2000.0;
        },
        60000))
        << queued << " bytes queued, slowest write " << slowestMs << " ms";
    // Receiving went on all through the stall.
    EXPECT_GE(CountNow(a_.data) - before, 2 * kSamplesPerSecond);
    uint32_t episodes = 1;
    EXPECT_EQ(GetQueueWaits(a_.data, &episodes, nullptr), 1);
    EXPECT_EQ(episodes, 0u);  // the queue held the stall: receiving never waited
    stall.End();
    // The writer catches up once the disk is back: less than half a second of the stream
    // waits in the queue.
    EXPECT_TRUE(WaitFor(
        [&] {
            return GetWriterHealth(a_.data, &queued, &size, &slowestMs) == 1 &&
                   queued < kSamplesPerSecond;
        },
        60000))
        << queued << " bytes still queued";

    uint32_t acquired = 0, received = 0;
    Stop(&acquired, &received);
    EXPECT_EQ(a_.module->samplesLost(), 0u);
    EXPECT_EQ(acquired, received);
    // The module heard of its data as quickly as when the disk keeps up: 99 of 100 sends
    // were acknowledged within 50 ms, and its unacknowledged data never grew anywhere near
    // the stall's (a quarter of a second allows for a loaded machine's scheduling).
    std::vector<float> delays = a_.module->acknowledgementDelaysMs();
    ASSERT_FALSE(delays.empty());
    std::sort(delays.begin(), delays.end());
    EXPECT_LT(delays[delays.size() * 99 / 100], 50.0f) << "worst " << delays.back() << " ms";
    EXPECT_LT(a_.module->largestBacklogWords(), kSamplesPerSecond / 4);
    ExpectFilesExact(folder_, *a_.module, received);
}

TEST_F(StalledDisk, AStallLongerThanTheQueueLosesAtTheModuleAndTheLossIsItsExactCount) {
    // A queue of 1 MiB holds 0.65 s of the stream, the module's buffer as much again.
    ASSERT_EQ(SetWriteQueueSize(1), 0);
    DiskStall stall(folder_);
    StartFastScan();
    ClearLog();
    stall.Begin();
    // The stall lasts until the module has lost two seconds of its stream.
    EXPECT_TRUE(WaitFor([&] { return a_.module->samplesLost() > 2 * kSamplesPerSecond; }, 60000))
        << a_.module->samplesLost() << " samples lost";
    stall.End();
    // The queue empties and receiving catches up with the module: less than half a second
    // of the stream waits in the queue.
    uint32_t queued = 0, size = 0;
    double slowestMs = 0;
    EXPECT_TRUE(WaitFor(
        [&] {
            return GetWriterHealth(a_.data, &queued, &size, &slowestMs) == 1 &&
                   queued < kSamplesPerSecond;
        },
        60000))
        << queued << " bytes still queued";

    uint32_t acquired = 0, received = 0;
    Stop(&acquired, &received);
    const uint64_t lost = a_.module->samplesLost();
    // Receiving waited for room, and the library says so: counted, and one log line a wait.
    uint32_t episodes = 0;
    double waitedMs = 0.0;
    EXPECT_EQ(GetQueueWaits(a_.data, &episodes, &waitedMs), 0);  // ended: every wait over
    EXPECT_GE(episodes, 1u);
    EXPECT_GE(waitedMs, 2000.0);  // most of the 4 s beyond the 0.65 s the queue holds
    size_t lines = 0;
    for (const std::string& line : LogMessages("RunThread"))
        lines += line.find("for room in the write queue") != std::string::npos ? 1 : 0;
    EXPECT_EQ(lines, episodes);

    EXPECT_GT(lost, kSamplesPerSecond);  // most of the stall beyond the two buffers
    EXPECT_EQ(uint64_t{acquired} - received, lost);
    EXPECT_EQ(lost % kChannels, 0u);  // whole scans
    ExpectFilesExact(folder_, *a_.module, received);
    SetWriteQueueSize(0);
}

// The first acknowledgement does not wait for the first file to open: with the open held,
// the module still hears of the first receives.
TEST_F(StalledDisk, TheFirstAcknowledgementDoesNotWaitForTheFileToOpen) {
    DiskStall stall(folder_);
    Connect(a_, LoopbackAddress(0));
    ASSERT_TRUE(SetScanParam(a_.cmd, kChannels, 0, 0, 1000, 0, 0, 0));
    ASSERT_EQ(StartLogger(a_.cmd, a_.data, Text(folder_), 10), 1);
    stall.Begin();
    ASSERT_TRUE(StartQuelmScan(a_.cmd));
    EXPECT_TRUE(WaitFor([&] { return a_.module->acknowledgedWords() > 0; }, 3000));
    EXPECT_TRUE(SampleFiles(folder_).empty());  // its open still waits
    stall.End();
    ASSERT_TRUE(WaitFor([&] { return CountNow(a_.data) >= 8000; }, 30000));
    uint32_t acquired = 0, received = 0;
    Stop(&acquired, &received);
    EXPECT_EQ(acquired, received);
    ExpectFilesExact(folder_, *a_.module, received);
}

// Removing a module whose disk stalls waits for that module's writer, and only for it:
// calls on another module go on meanwhile.
TEST_F(StalledDisk, RemovingAStalledModuleHoldsNoCallOnAnother) {
    DiskStall stall(folder_);
    StartFastScan();
    Connect(b_, LoopbackAddress(1));
    stall.Begin();
    orvane::platform::SleepMs(300);  // the writer is held in a write now
    std::atomic<bool> removed{false};
    std::thread removal([&] {
        EXPECT_TRUE(RemoveDataClient(a_.data));
        removed = true;
    });
    orvane::platform::SleepMs(300);  // the removal waits for the stalled writer
    EXPECT_FALSE(removed.load());
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        uint32_t count = 0;
        EXPECT_EQ(GetTCPReceivedCnt(b_.data, &count), 0);
        uint32_t queued = 0, size = 0;
        double slowestMs = 0.0;
        EXPECT_EQ(GetWriterHealth(b_.data, &queued, &size, &slowestMs), 0);
        uint32_t middle = 1;
        EXPECT_TRUE(GetMiddleCnt(b_.cmd, &middle));
        // A stall of seconds would show whole; a call on B takes a round trip.
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        EXPECT_LT(took.count(), 1000.0) << i;
    }
    EXPECT_FALSE(removed.load());
    stall.End();
    removal.join();
    a_.data = -1;
}

}  // namespace
