// A slow stream never fills the write queue enough to wake the writer, and still reaches
// the disk within about a second while the acquisition runs on: the writer comes by
// itself, and the age flush counts from the receive, not from the write. A host killed
// at any moment would lose at most the last second of what the module was told had
// arrived.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "control/control_fixture.h"

using namespace orvane::test;

namespace {

constexpr uint32_t kChannels = 2;
constexpr int32_t kRate = 50;  // 100 samples a second: 200 bytes, in small receives

}  // namespace

TEST_F(LoggerControl, ATrickleOfDataReachesTheFileWhileTheAcquisitionRuns) {
    Connect(a_, LoopbackAddress(0));
    ASSERT_TRUE(SetScanParam(a_.cmd, kChannels, 0, 0, kRate, 0, 0, 0));
    ASSERT_EQ(StartLogger(a_.cmd, a_.data, Text(folder_), 10), 1);
    ASSERT_TRUE(StartQuelmScan(a_.cmd));
    // Three rounds: each time what was acknowledged so far is on disk soon after, with the
    // stream still running and far below any amount that wakes the writer.
    for (int round = 1; round <= 3; ++round) {
        ASSERT_TRUE(WaitFor([&] { return a_.module->acknowledgedWords() >= round * 50u; }, 30000));
        const uint64_t acknowledged = a_.module->acknowledgedWords();
        EXPECT_TRUE(WaitFor([&] { return BytesOnDisk(folder_) >= 2 * acknowledged; }, 20000))
            << "round " << round << ": " << BytesOnDisk(folder_) << " bytes on disk, "
            << 2 * acknowledged << " acknowledged";
        EXPECT_EQ(Received(a_.data).state, 1);  // still running: no stop wrote it out
    }
    ASSERT_EQ(StopLogger(a_.cmd, a_.data), 1);
    // Every sample received, in order, and nothing else.
    const orvane::sim::StreamCheck check =
        orvane::sim::CheckStreamFiles(SampleFiles(folder_), kChannels);
    ASSERT_TRUE(check.readable) << check.error;
    EXPECT_TRUE(check.matches) << "sample " << check.firstDifference;
    EXPECT_EQ(check.samples, Received(a_.data).count);
    EXPECT_EQ(check.oddBytes, 0u);
}
