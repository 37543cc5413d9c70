// What was acknowledged reaches the disk within about a second, also right after a file
// change: the new file's data does not wait for the age of the file it replaced. With
// files of one minute, the stream pauses right after the receive that changes the file,
// and during the pause the files on disk hold every sample the module was told had
// arrived (a host killed then would lose nothing of it).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "control/control_fixture.h"
#include "platform/platform.h"

using namespace orvane::test;

namespace {

constexpr uint32_t kChannels = 8;
constexpr int32_t kRate = 100;  // 800 samples a second, sent every 200 ms

}  // namespace

TEST_F(LoggerControl, DataAfterAFileChangeReachesTheDiskWithinASecond) {
    Connect(a_, LoopbackAddress(0));
    // The first file opens with the first receive (about 0.2 s in). The stream pauses for
    // a second just before the file is a minute old; the receive after the pause changes
    // the file, and 4 of its samples begin a scan that goes into the new file; then the
    // stream pauses again.
    const uint64_t first = uint64_t{kChannels} * kRate * 599 / 10;  // 59.9 s, whole scans
    const uint64_t second = first + 10 * kChannels + 4;
    a_.module->StallStreamAfter(first, 1000);
    ASSERT_TRUE(SetScanParam(a_.cmd, kChannels, 0, 0, kRate, 0, 0, 0));
    ASSERT_EQ(StartLogger(a_.cmd, a_.data, Text(folder_), 1), 1);
    ASSERT_TRUE(StartQuelmScan(a_.cmd));
    ASSERT_TRUE(WaitFor([&] { return a_.module->acknowledgedWords() >= first; }, 120000));
    a_.module->StallStreamAfter(second, 5000);  // armed while the first pause lasts
    ASSERT_TRUE(WaitFor([&] { return a_.module->acknowledgedWords() >= second; }, 10000));
    ASSERT_EQ(a_.module->acknowledgedWords(), second);
    // Into the second pause, past the second that the age flush may wait.
    orvane::platform::SleepMs(2000);
    ASSERT_EQ(SampleFiles(folder_).size(), 2u);
    EXPECT_EQ(BytesOnDisk(folder_), 2 * a_.module->acknowledgedWords());
    ASSERT_EQ(StopLogger(a_.cmd, a_.data), 1);
}
