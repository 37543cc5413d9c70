// The connection may cut the stream anywhere, also inside a sample: a plain peer sends a
// stream in pieces of chosen sizes, and the files must hold it byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "OrvaneLogger/OrvaneLogger.hpp"
#include "logger_support.h"
#include "peer_fixture.h"
#include "platform/programs.h"
#include "support/test_support.h"

using namespace orvane::test;

namespace {

// Samples whose two bytes differ from sample to sample and from each other, so that a
// byte taken from the wrong place shows.
std::string Stream(uint32_t samples) {
    std::string bytes;
    for (uint32_t k = 0; k < samples; ++k) {
        const uint16_t value = static_cast<uint16_t>((k * 2654435761u) >> 13);
        bytes.push_back(static_cast<char>(value & 0xFF));
        bytes.push_back(static_cast<char>(value >> 8));
    }
    return bytes;
}

// Everything the peer has received within a short wait, as 4-byte acknowledgements.
std::vector<uint32_t> Acknowledgements(orvane::platform::Socket peer) {
    std::string bytes;
    char buffer[4096];
    while (orvane::platform::WaitReadable(peer, 200) > 0) {
        const int n = orvane::platform::Recv(peer, buffer, sizeof buffer);
        if (n <= 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    std::vector<uint32_t> acks;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + i);
        acks.push_back(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
    }
    EXPECT_EQ(bytes.size() % 4, 0u);
    return acks;
}

}  // namespace

struct SplitCase {
    const char* name;
    std::vector<size_t> pieces;  // sizes in bytes, repeated until the stream is sent
    uint32_t samples;
    int32_t fileMinutes;
    friend void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }
};

class ReceiveSplit : public EntryConnected, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(ReceiveSplit, StreamLandsByteExactAndEveryWordIsAcknowledgedOnce) {
    const SplitCase& c = GetParam();
    ClearLog();
    EntrySettings settings;
    settings.targetCnt = c.samples;
    settings.fileMinutes = c.fileMinutes;
    Prepare(*entry_, settings, root_);
    ASSERT_TRUE(entry_->Start());

    const std::string stream = Stream(c.samples);
    size_t at = 0;
    for (size_t i = 0; at < stream.size(); ++i) {
        const size_t piece = std::min(c.pieces[i % c.pieces.size()], stream.size() - at);
        ASSERT_TRUE(orvane::platform::SendAll(peer_, stream.data() + at, static_cast<int>(piece)));
        at += piece;
        orvane::platform::SleepMs(1);  // let most pieces arrive as receives of their own
    }
    ASSERT_TRUE(WaitFor([&] { return !entry_->running.load(); }));
    EXPECT_TRUE(entry_->Stop());

    char finish[64];
    std::snprintf(finish, sizeof finish, "trigMode 0,totalRead %u", c.samples);
    EXPECT_EQ(LogMessages("Finish Stop"), std::vector<std::string>{finish});
    uint64_t acknowledged = 0;
    for (uint32_t ack : Acknowledgements(peer_)) {
        EXPECT_GT(ack, 0u);
        acknowledged += ack;
    }
    EXPECT_EQ(acknowledged, c.samples);
    const std::vector<std::string> files = OpenedFileContents(root_);
    EXPECT_EQ(CheckFilesHoldStream(files, stream, 4), "");
    if (c.fileMinutes > 0) {
        EXPECT_EQ(files.size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, ReceiveSplit,
    ::testing::Values(SplitCase{"OddPieces", {1, 3, 5, 7, 2, 9, 1460, 3}, 3000, 10},
                      SplitCase{"OddPiecesWithFileChanges", {1, 3, 5, 7, 2, 9, 1460, 3}, 3000, 0},
                      SplitCase{"SingleBytes", {1}, 150, 10},
                      SplitCase{"SingleBytesWithFileChanges", {1}, 150, 0},
                      SplitCase{"OddPieceAtTheFullReceiveSize", {29199, 3, 10797}, 20000, 10}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST_F(EntryConnected, ByteWithoutItsPartnerAtTheStreamEndIsNotWritten) {
    ClearLog();
    EntrySettings settings;
    settings.noDataTimeout = 1;
    Prepare(*entry_, settings, root_);
    ASSERT_TRUE(entry_->Start());
    const std::string stream = Stream(10);
    ASSERT_TRUE(orvane::platform::SendAll(peer_, stream.data(), 21));
    // The acknowledgement is read first: a close with unread input would reset.
    EXPECT_EQ(ReceiveBytes(peer_, 4), std::string("\x0a\x00\x00\x00", 4));
    orvane::platform::CloseSocket(peer_);
    peer_ = -1;
    ASSERT_TRUE(WaitFor([&] { return !entry_->running.load(); }));
    EXPECT_EQ(LogMessages("Finish Stop"),
              std::vector<std::string>{"IsDataAvailable but no data read trigMode 0,totalRead 10"});
    EXPECT_TRUE(entry_->Stop());
    EXPECT_EQ(OpenedFileContents(root_), std::vector<std::string>{stream});
}
