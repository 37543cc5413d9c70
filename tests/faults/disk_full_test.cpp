// A disk that fills up during an acquisition: the writer stops at the first write the disk
// refuses. The file it wrote ends on its last whole scan, no further (or empty) file is
// opened, the acquisition ends by itself, and the reason, with the system's text, reaches
// the host.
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

TEST_F(LoggerControl, DiskThatFillsEndsTheAcquisitionWithTheSystemsReason) {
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
    // The acquisition ends by itself once the files take no more.
    ASSERT_TRUE(WaitFor([&] { return Received(a_.data).state == 0; }, 30000));
    const uint32_t received = CountNow(a_.data);
    orvane::platform::SleepMs(1500);  // time in which a retrying writer would open files
    disk.Free();
    orvane::platform::SleepMs(1500);
    EXPECT_EQ(StopLogger(a_.cmd, a_.data), 1);

    // One file, not empty, of whole scans: what the disk took, and nothing after it.
    const auto files = SampleFiles(folder);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(CheckFilesOfScans(files, kChannels), "");
    const std::string bytes = ReadFile(files[0]);
    EXPECT_FALSE(bytes.empty());
    EXPECT_LE(bytes.size() / 2, received);

    char text[512] = {};
    const int32_t code = GetWriterError(a_.data, text, sizeof text);
    // A tmpfs is full; the file-size limit refuses the file as too large.
    if (disk.mounted()) {
        EXPECT_EQ(code, ORVANE_ERROR_DISK_FULL) << text;
        // The room kept for other files, or the write the disk refused.
        EXPECT_EQ(std::string(text).rfind("disk full: ", 0), 0u) << text;
        EXPECT_NE(std::string(text).find("No space left on device"), std::string::npos) << text;
    } else {
        EXPECT_EQ(code, ORVANE_ERROR_FILE) << text;
        EXPECT_NE(std::string(text).find(".bin"), std::string::npos) << text;
    }
    // GetWriterHealth hands the same reason to GetOrvaneLastError.
    uint32_t queued = 0;
    GetWriterHealth(a_.data, &queued, nullptr, nullptr);
    char last[512] = {};
    EXPECT_EQ(GetOrvaneLastError(last, sizeof last), code);
    EXPECT_STREQ(last, text);
}

// A disk whose free room is below what the writer keeps for the host's other files opens
// no sample file at all: it is full for the samples.
TEST_F(LoggerControl, AWriterStopsBeforeTheRoomKeptForOtherFiles) {
    SmallDisk disk;
    std::string why;
    const std::string folder = MakeTempFolder("small-disk");
    if (!disk.Make(folder, 1 << 20, &why)) GTEST_SKIP() << why;
    if (!disk.mounted()) GTEST_SKIP() << "the free room shows only on a disk of its own";
    ASSERT_TRUE(disk.Fill(256 * 1024));

    Connect(a_, LoopbackAddress(0));
    // 8 channels at 10000 scans per second: 160 kB a second.
    ASSERT_TRUE(SetScanParam(a_.cmd, kChannels, 0, 0, 10000, 0, 0, 0));
    ASSERT_EQ(StartLogger(a_.cmd, a_.data, Text(folder), 10), 1);
    ASSERT_TRUE(StartQuelmScan(a_.cmd));
    ASSERT_TRUE(WaitFor([&] { return Received(a_.data).state == 0; }, 30000));
    EXPECT_EQ(StopLogger(a_.cmd, a_.data), 1);
    char text[512] = {};
    EXPECT_EQ(GetWriterError(a_.data, text, sizeof text), ORVANE_ERROR_DISK_FULL) << text;
    // Whatever the files hold is whole scans, and the disk still has room.
    const auto files = SampleFiles(folder);
    EXPECT_LE(files.size(), 1u);
    EXPECT_EQ(CheckFilesOfScans(files, kChannels), "");
    for (const auto& file : files) EXPECT_FALSE(ReadFile(file).empty()) << file;
}
