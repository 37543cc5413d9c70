// The deterministic content that the module streams and that tests compare files with.
#include <gtest/gtest.h>

#include "sim/sim.h"
#include "sim/stream_bytes.h"

namespace orvane::sim {
namespace {

// The low 12 bits hold the scan and the top 4 the channel, so scan 5 of channel 3 gives 0x3005.
TEST(SampleValues, TellChannelAndScan) {
    EXPECT_EQ(SampleValue(0, 0), 0x0000);
    EXPECT_EQ(SampleValue(5, 3), 0x3005);
    EXPECT_EQ(SampleValue(0x0FFF, 15), 0xFFFF);
    EXPECT_EQ(SampleValue(0x1001, 16), 0x0001);  // channel and scan wrap to their bits
}

TEST(SampleValues, StreamIsScanOrderLittleEndian) {
    // Seven samples over three channels end in the middle of the third scan, so a length need not
    // be a multiple of the channel count.
    const std::string bytes = ExpectedStream(3, 7);
    ASSERT_EQ(bytes.size(), 14u);
    for (uint32_t k = 0; k < 7; ++k) {
        // Sample 5 belongs to scan 1, channel 2. Its value 0x2001 appears as the bytes 01 20.
        const uint16_t value = SampleValue(k / 3, k % 3);
        EXPECT_EQ(static_cast<uint8_t>(bytes[2 * k]), value & 0xFF) << k;
        EXPECT_EQ(static_cast<uint8_t>(bytes[2 * k + 1]), value >> 8) << k;
    }
    // A stream is a prefix of any longer one, and chCnt 0 streams as one channel.
    EXPECT_EQ(ExpectedStream(3, 100).substr(0, 14), bytes);
    EXPECT_EQ(ExpectedStream(0, 9), ExpectedStream(1, 9));
    EXPECT_TRUE(ExpectedStream(8, 0).empty());
}

TEST(SampleValues, StreamRepeatsEvery4096ScansAndCopiesOfAPeriodAgree) {
    for (uint32_t chCnt : {1u, 3u, 8u, 16u, 300u}) {
        SCOPED_TRACE(chCnt);
        const std::string period = StreamPeriod(chCnt);
        const uint64_t periodBytes = 2ull * 4096 * chCnt;
        // Above 256 channels StreamPeriod returns an empty string, and AppendFromPeriod must still
        // produce the right bytes. The 300 in the list covers that case.
        EXPECT_EQ(period.size(), chCnt <= 256 ? periodBytes : 0u);
        // The ranges start at an even and an odd byte, cross the end of a period, and span more
        // than two periods from an odd start.
        const uint64_t ranges[][2] = {
            {0, 10}, {7, 13}, {periodBytes - 5, 20}, {3 * periodBytes + 1, 2 * periodBytes + 3}};
        for (const auto& range : ranges) {
            // The leading "x" shows that both functions append and keep what is there. It is why
            // the sizes are one larger and the first stream byte is at index 1.
            std::string computed = "x";
            std::string copied = "x";
            AppendStreamBytes(computed, chCnt, range[0], range[1]);
            AppendFromPeriod(copied, period, chCnt, range[0], range[1]);
            ASSERT_EQ(computed.size(), range[1] + 1);
            EXPECT_TRUE(computed == copied) << range[0] << "+" << range[1];
            // Byte b of the stream is byte b % 2 of sample b / 2.
            const uint64_t b = range[0];
            // For byte 7 with 3 channels, the sample is 3, which is scan 1, channel 0. The byte is
            // the high half of 0x0001, so 0.
            const uint16_t value = SampleValue(static_cast<uint32_t>(b / 2 / chCnt),
                                               static_cast<uint32_t>(b / 2 % chCnt));
            EXPECT_EQ(static_cast<uint8_t>(computed[1]), b % 2 ? value >> 8 : value & 0xFF);
        }
    }
}

TEST(SampleValues, PacketsAreEvenTextLines) {
    EXPECT_EQ(ExpectedPacket(0), "P0000000000: 0000 1000 2000 3000\r\n");
    EXPECT_EQ(ExpectedPacket(1), "P0000000001: 0001 1001 2001 3001 4001 5001\r\n");
    for (uint32_t k : {0u, 1u, 2u, 3u, 4u, 99u, 4000000000u}) {
        const std::string packet = ExpectedPacket(k);
        // The number with its "P" and colon takes 12 characters, four values with their spaces 20,
        // and the line end 2. Each step of k % 4 adds two values, 10 characters, so the length
        // stays even.
        EXPECT_EQ(packet.size(), 34u + 10u * (k % 4)) << k;
        EXPECT_EQ(packet.size() % 2, 0u) << k;
        EXPECT_EQ(packet.substr(packet.size() - 2), "\r\n");
    }
    // Packets 0 and 4 have the same length, so their content must tell them apart.
    EXPECT_NE(ExpectedPacket(4), ExpectedPacket(0));
}

}  // namespace
}  // namespace orvane::sim
