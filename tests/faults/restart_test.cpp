// Stopping and restarting quickly while the module streams fast: what was still on its way
// from the stopped scan never becomes the start of the next acquisition.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "control/control_fixture.h"
#include "faults/scan_check.h"

using namespace orvane::test;
using orvane::sim::ExpectedStream;

TEST_F(LoggerControl, QuickRestartsBeginEachAcquisitionWithItsOwnFirstSample) {
    orvane::sim::Options options;
    options.fast = true;
    Connect(a_, LoopbackAddress(0), options);
    constexpr uint32_t kChannels = 8;
    ASSERT_TRUE(SetScanParam(a_.cmd, kChannels, 0, 0, 1000, 0, 0, 0));
    for (int run = 0; run < 6; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const std::string folder = MakeTempFolder("run" + std::to_string(run));
        ASSERT_EQ(StartLogger(a_.cmd, a_.data, Text(folder), 10), 1);
        ASSERT_TRUE(StartQuelmScan(a_.cmd));
        ASSERT_TRUE(WaitFor([&] { return Received(a_.data).count >= 200000; }));
        ASSERT_EQ(StopLogger(a_.cmd, a_.data), 1);
        const uint32_t count = Received(a_.data).count;
        // Each acquisition holds its own scan from sample 0 on, and every sample it counted.
        const auto files = SampleFiles(folder);
        EXPECT_EQ(CheckFilesOfScans(files, kChannels), "");
        EXPECT_TRUE(Concatenated(files) == ExpectedStream(kChannels, count))
            << "the files do not hold the " << count << " samples counted";
    }
}

// An acquisition that ended by itself (its no-data limit ran out during a stall) leaves the
// rest of its scan on the connection when the module sends again; the host stops and
// starts in the specified order (StopLogger, StartLogger, then StartQuelmScan). Bytes
// that waited before a scan was started on purpose are the host's to keep.
struct WaitingBytes {
    const char* name;
    bool stalePrevious;  // a stopped scan's bytes wait when the next acquisition starts
};

std::ostream& operator<<(std::ostream& out, const WaitingBytes& w) {
    return out << w.name;
}

class RestartOrder : public LoggerControl, public ::testing::WithParamInterface<WaitingBytes> {};

TEST_P(RestartOrder, TheNextAcquisitionBeginsWithItsOwnScansFirstSample) {
    Connect(a_, LoopbackAddress(0));
    constexpr uint32_t kChannels = 8;
    // 400000 samples a second: a no-data limit of 9 units of 50 ms.
    ASSERT_TRUE(SetScanParam(a_.cmd, kChannels, 0, 0, 50000, 0, 0, 0));
    if (GetParam().stalePrevious) {
        a_.module->StallStreamAfter(8000, 1500);
        ASSERT_EQ(StartLogger(a_.cmd, a_.data, Text(folder_), 10), 1);
        ASSERT_TRUE(StartQuelmScan(a_.cmd));
        ASSERT_TRUE(WaitEnded(a_.data));
        // The module sends again into a connection that nobody reads.
        ASSERT_TRUE(WaitFor([&] { return a_.module->wordsSent() > 20000; }));
        ASSERT_EQ(StopLogger(a_.cmd, a_.data), 1);
        ClearLog();
    }
    const std::string folder = MakeTempFolder("next");
    if (!GetParam().stalePrevious) {
        // The host starts the scan first: what waits is the new scan's own.
        ASSERT_TRUE(StartQuelmScan(a_.cmd));
        ASSERT_TRUE(WaitFor([&] { return a_.module->wordsSent() > 4000; }));
    }
    ASSERT_EQ(StartLogger(a_.cmd, a_.data, Text(folder), 10), 1);
    if (GetParam().stalePrevious) {
        ASSERT_TRUE(StartQuelmScan(a_.cmd));
    }
    ASSERT_TRUE(WaitFor([&] { return Received(a_.data).count >= 40000; }));
    ASSERT_EQ(StopLogger(a_.cmd, a_.data), 1);
    const uint32_t count = Received(a_.data).count;
    const auto files = SampleFiles(folder);
    EXPECT_EQ(CheckFilesOfScans(files, kChannels), "");
    EXPECT_TRUE(Concatenated(files) == ExpectedStream(kChannels, count));
    const auto dropped = LogMessages("StartLogger");
    EXPECT_EQ(dropped.size(), GetParam().stalePrevious ? 1u : 0u);
    if (!dropped.empty()) {
        EXPECT_NE(dropped[0].find("bytes of the stopped scan"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Restarts, RestartOrder,
                         ::testing::Values(WaitingBytes{"AfterAStoppedScan", true},
                                           WaitingBytes{"ScanStartedBeforeTheLogger", false}),
                         [](const ::testing::TestParamInfo<WaitingBytes>& info) {
                             return info.param.name;
                         });

// The module answers the stop while the last scans of the stopped scan are still to come
// (as TCP sends a lost segment again, a few hundred milliseconds late). Its count tells the
// host how much it sent: the tail goes to the stopped acquisition, never to the next one.
struct LateTail {
    const char* name;
    int lateMs;
};

std::ostream& operator<<(std::ostream& out, const LateTail& t) {
    return out << t.name;
}

class StoppedScanTail : public LoggerControl, public ::testing::WithParamInterface<LateTail> {};

TEST_P(StoppedScanTail, GoesToTheStoppedAcquisition) {
    Connect(a_, LoopbackAddress(0));
    constexpr uint32_t kChannels = 8;
    ASSERT_TRUE(SetScanParam(a_.cmd, kChannels, 0, 0, 10000, 0, 0, 0));
    const std::string first = MakeTempFolder("first");
    ASSERT_EQ(StartLogger(a_.cmd, a_.data, Text(first), 10), 1);
    ASSERT_TRUE(StartQuelmScan(a_.cmd));
    ASSERT_TRUE(WaitFor([&] { return Received(a_.data).count >= 40000; }));
    a_.module->SendLateTailAtStop(64, GetParam().lateMs);
    ASSERT_EQ(StopLogger(a_.cmd, a_.data), 1);
    const uint32_t stopped = Received(a_.data).count;
    EXPECT_EQ(stopped, a_.module->wordsSent()) << "the tail did not reach the stopped run";
    EXPECT_TRUE(Concatenated(SampleFiles(first)) == ExpectedStream(kChannels, stopped));

    // Restarted at once: the next acquisition begins with its own scan.
    const std::string next = MakeTempFolder("next");
    ASSERT_EQ(StartLogger(a_.cmd, a_.data, Text(next), 10), 1);
    ASSERT_TRUE(StartQuelmScan(a_.cmd));
    ASSERT_TRUE(WaitFor([&] { return Received(a_.data).count >= 40000; }));
    ASSERT_EQ(StopLogger(a_.cmd, a_.data), 1);
    const auto files = SampleFiles(next);
    EXPECT_EQ(CheckFilesOfScans(files, kChannels), "");
    EXPECT_TRUE(Concatenated(files) == ExpectedStream(kChannels, Received(a_.data).count));
}

INSTANTIATE_TEST_SUITE_P(Restarts, StoppedScanTail,
                         ::testing::Values(LateTail{"AtOnce", 0}, LateTail{"After50ms", 50},
                                           LateTail{"After300ms", 300},
                                           LateTail{"After800ms", 800}),
                         [](const ::testing::TestParamInfo<LateTail>& info) {
                             return info.param.name;
                         });
