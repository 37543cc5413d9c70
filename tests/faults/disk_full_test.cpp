// A disk that fills up during an acquisition and gets room again: the file that a write
// could not take ends on its last whole scan and takes nothing more, and a fresh file
// carries on once there is room, so the gap lies between two files, never inside one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/control_fixture.h"
#include "faults/scan_check.h"
#include "platform/platform.h"
#include "support/small_disk.h"

using namespace orvane::test;

namespace {

constexpr uint32_t kChannels = 8;

uint32_t CountNow(int32_t data) {
    return Received(data).count;
}

}  // namespace

TEST_F(LoggerControl, DiskThatFillsAndRecoversGivesAGapBetweenFilesNeverAShift) {
    SmallDisk disk;
    std::string why;
    const std::string folder = MakeTempFolder("small-disk");
    if (!disk.Make(folder, 1 << 20, &why)) GTEST_SKIP() << why;
    ASSERT_TRUE(disk.Fill(16 * 1024));

    Connect(a_, LoopbackAddress(0));
    // 8 channels at 1000 scans per second: 16 kB a second, so the room left lasts 1 s.
    ASSERT_TRUE(SetScanParam(a_.cmd, kChannels, 0, 0, 1000, 0, 0, 0));
    ASSERT_EQ(StartLogger(a_.cmd, a_.data, Text(folder), 10), 1);
    ASSERT_TRUE(StartQuelmScan(a_.cmd));
    // Well past what the room takes: the disk is full by now.
    ASSERT_TRUE(WaitFor([&] { return CountNow(a_.data) >= 16000; }, 30000));
    orvane::platform::SleepMs(1500);
    disk.Free();
    const uint32_t resumed = CountNow(a_.data);
    ASSERT_TRUE(WaitFor([&] { return CountNow(a_.data) >= resumed + 8000; }, 30000));
    ASSERT_EQ(StopLogger(a_.cmd, a_.data), 1);

    const auto files = SampleFiles(folder);
    EXPECT_EQ(CheckFilesOfScans(files, kChannels), "");
    ASSERT_GE(files.size(), 2u) << "no fresh file after the disk got room again";
    EXPECT_FALSE(ReadFile(files.back()).empty());
    // Each refused file is reported once, with its name and the counts.
    // Where the refusal shows depends on the file's buffer: a write, its flush or the close.
    std::vector<std::string> reports;
    for (const char* step : {"BinaryFile::WriteShort", "BinaryFile::Flush", "BinaryFile::Close"})
        for (const std::string& line : LogMessages(step)) reports.push_back(line);
    ASSERT_FALSE(reports.empty());
    EXPECT_LT(reports.size(), files.size());
    EXPECT_NE(reports[0].find("failed"), std::string::npos) << reports[0];
    EXPECT_NE(reports[0].find("takes no more data"), std::string::npos) << reports[0];
    EXPECT_NE(reports[0].find(".bin"), std::string::npos) << reports[0];
}
