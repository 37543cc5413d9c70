// Stopping and restarting quickly while the module streams fast: what was still on its way
// from the stopped scan never becomes the start of the next acquisition.
#include <gtest/gtest.h>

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
