// Edges where the logger does better than a literal reading would: a one-byte packet, file
// ages beyond 32 bits of milliseconds, the scan position after ClearCnt, a channel count
// below 1. A plain peer sends exact bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "OrvaneLogger/OrvaneLogger.hpp"
#include "logger_support.h"
#include "peer_fixture.h"
#include "platform/platform.h"
#include "support/listener.h"
#include "support/test_support.h"

using namespace orvane::test;
namespace platform = orvane::platform;

namespace {

// Scans of 4 channels whose samples name their scan and channel.
std::string Scans(uint32_t firstSample, uint32_t samples) {
    std::string bytes;
    for (uint32_t k = firstSample; k < firstSample + samples; ++k) {
        const uint16_t value = static_cast<uint16_t>((k / 4) << 4 | (k % 4));
        bytes.push_back(static_cast<char>(value & 0xFF));
        bytes.push_back(static_cast<char>(value >> 8));
    }
    return bytes;
}

// Sends `bytes` as one piece and waits until the entry has counted up to `count`.
void SendAndWait(platform::Socket peer, const OrvaneLogger& entry, const std::string& bytes,
                 uint32_t count) {
    ASSERT_TRUE(platform::SendAll(peer, bytes.data(), static_cast<int>(bytes.size())));
    ASSERT_TRUE(WaitFor([&] { return entry.totalRead.load() == count; })) << count;
}

// Each case reads the files it opened from the log: the log starts empty.
class EdgeMends : public EntryConnected {
protected:
    void SetUp() override {
        ClearLog();
        EntryConnected::SetUp();
    }
};

}  // namespace

// A receive of one byte in packet mode is a packet: counted and written, but it holds no
// word, so nothing is acknowledged for it.
TEST_F(EdgeMends, OneBytePacketIsCountedAndWrittenButNotAcknowledged) {
    EntrySettings settings;
    settings.trigMode = 8;
    Prepare(*entry_, settings, root_);
    ASSERT_TRUE(entry_->Start());
    SendAndWait(peer_, *entry_, "A", 1);
    SendAndWait(peer_, *entry_, "BCDE", 2);
    EXPECT_EQ(ReceiveBytes(peer_, 4), std::string("\x02\x00\x00\x00", 4));
    EXPECT_EQ(platform::WaitReadable(peer_, 200), 0);  // no acknowledgement of 0 words
    EXPECT_TRUE(entry_->Stop());
    EXPECT_EQ(OpenedFileContents(root_), std::vector<std::string>{"ABCDE"});
}

// fileMinutes × 60000 does not fit 32 bits from 35792 minutes on; wrapped, it would be
// negative and change the file at every receive.
class LongFileAge : public EdgeMends, public ::testing::WithParamInterface<int32_t> {};

TEST_P(LongFileAge, KeepsOneFile) {
    EntrySettings settings;
    settings.fileMinutes = GetParam();
    Prepare(*entry_, settings, root_);
    ASSERT_TRUE(entry_->Start());
    for (uint32_t i = 0; i < 4; ++i) SendAndWait(peer_, *entry_, Scans(8 * i, 8), 8 * (i + 1));
    EXPECT_TRUE(entry_->Stop());
    EXPECT_EQ(OpenedFileContents(root_), std::vector<std::string>{Scans(0, 32)});
}

INSTANTIATE_TEST_SUITE_P(Minutes, LongFileAge, ::testing::Values(35791, 35792, 71583, INT32_MAX));

// The host clears the count after 6 samples (a scan and a half): the file changes still
// fall on the scans of the stream, counted from the start, not from the cleared count.
TEST_F(EdgeMends, FileChangeAfterClearCntOffAScanBoundaryKeepsWholeScans) {
    EntrySettings settings;
    settings.fileMinutes = 0;  // every receive changes the file
    Prepare(*entry_, settings, root_);
    ASSERT_TRUE(entry_->Start());
    SendAndWait(peer_, *entry_, Scans(0, 6), 6);
    entry_->totalRead.store(0);  // what ClearCnt does
    SendAndWait(peer_, *entry_, Scans(6, 9), 9);
    SendAndWait(peer_, *entry_, Scans(15, 9), 18);
    EXPECT_TRUE(entry_->Stop());
    EXPECT_EQ(CheckFilesHoldStream(OpenedFileContents(root_), Scans(0, 24), 4), "");
}

// A channel count below 1 has no scans: nothing is split, every sample is written once.
class NoChannels : public EdgeMends, public ::testing::WithParamInterface<int32_t> {};

TEST_P(NoChannels, WritesEverySampleOnce) {
    EntrySettings settings;
    settings.chCnt = GetParam();
    settings.fileMinutes = 0;
    Prepare(*entry_, settings, root_);
    ASSERT_TRUE(entry_->Start());
    SendAndWait(peer_, *entry_, Scans(0, 5), 5);
    SendAndWait(peer_, *entry_, Scans(5, 7), 12);
    EXPECT_TRUE(entry_->Stop());
    std::string all;
    for (const std::string& file : OpenedFileContents(root_)) all += file;
    EXPECT_EQ(all, Scans(0, 12));
}

INSTANTIATE_TEST_SUITE_P(Counts, NoChannels, ::testing::Values(0, -3, INT32_MIN));
