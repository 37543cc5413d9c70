// Sample-file records on a disk without room: every refused write, flush and close is
// reported once and leaves the file cut to whole units.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logger/binary_file.h"
#include "platform/platform.h"
#include "support/small_disk.h"
#include "support/test_support.h"

using namespace orvane::test;

// The record on its own: a close whose buffered bytes find no room is reported and cuts
// the file to whole units; a packet write that finds no room refuses the file.
TEST(SampleFileOnAFullDisk, FailingCloseAndPacketWriteAreReportedAndCut) {
    ClearLog();
    SmallDisk disk;
    std::string why;
    const std::string folder = MakeTempFolder("full-record");
    if (!disk.Make(folder, 256 * 1024, &why)) GTEST_SKIP() << why;
    ASSERT_TRUE(disk.Fill(4096));

    BinaryFile samples((folder + "\\").c_str(), "s.bin", "");
    samples.wholeBytes = 12;  // scans of 6 channels
    ASSERT_TRUE(samples.Open());
    std::vector<int16_t> block(3000, 7);  // 6000 bytes: more than the room, within the buffer
    samples.WriteShort(block.data(), 1000);
    samples.WriteShort(block.data(), 1000);
    samples.WriteShort(block.data(), 1000);
    samples.Close();
    EXPECT_TRUE(samples.refused);
    uint64_t size = 0;
    ASSERT_TRUE(orvane::platform::FileSize((folder + "/s.bin").c_str(), &size));
    EXPECT_EQ(size % 12, 0u);
    EXPECT_LT(size, 6000u);
    const auto closeReports = LogMessages("BinaryFile::Close");
    const auto writeReports = LogMessages("BinaryFile::WriteShort");
    EXPECT_EQ(closeReports.size() + writeReports.size(), 1u);

    BinaryFile packets((folder + "\\").c_str(), "p.txt", "");
    ASSERT_TRUE(packets.Open());
    const std::string packet(100000, 'p');
    EXPECT_FALSE(packets.WriteBytes(packet.data(), static_cast<uint32_t>(packet.size())));
    EXPECT_TRUE(packets.refused);
    EXPECT_EQ(packets.total, 0);
    EXPECT_FALSE(packets.WriteBytes("x", 1));  // refused: nothing more is taken
    // The packet fits the file's buffer, so its flush is the step that finds no room.
    EXPECT_EQ(
        LogMessages("BinaryFile::WriteBytes").size() + LogMessages("BinaryFile::Flush").size(), 1u);
}
