// Live samples through the exported ring: a running acquisition's samples are the
// module's, from any number of readers, beside the files; a reader that falls behind
// loses exactly what it is told; the setting and the reader's arguments are checked.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "control_fixture.h"
#include "support/test_support.h"

using namespace orvane::test;
using orvane::sim::ExpectedStream;

namespace {

// Follows the acquisition on `data` from index 0 until it has ended and everything is
// read; the stream it saw, as bytes, with a hole where samples were lost.
struct Followed {
    std::string bytes;
    uint64_t skipped = 0;
    uint64_t next = 0;
    bool exact = true;
};

Followed Follow(int32_t data, uint32_t bite, const std::string& expected) {
    Followed f;
    std::vector<int16_t> out(bite);
    for (int reads = 0; reads < 1000000; ++reads) {
        OrvaneTapRead read{};
        const int32_t n = ReadSampleTap(data, f.next, out.data(), bite, 200, &read);
        if (n < 0) break;
        f.skipped += read.skipped;
        const std::string got(reinterpret_cast<const char*>(out.data()), 2u * read.count);
        if (expected.compare(2u * read.firstIndex, got.size(), got) != 0) f.exact = false;
        f.bytes += got;
        f.next = read.firstIndex + read.count;
        if (read.running == 0 && f.next == read.newestIndex) break;
    }
    return f;
}

}  // namespace

TEST_F(LoggerControl, LiveReadersGetTheModulesSamplesBesideTheFiles) {
    Connect(a_, LoopbackAddress(0));
    constexpr uint32_t kTarget = 8 * 20000;
    ASSERT_TRUE(SetScanParam(a_.cmd, 8, 0, 0, 20000, kTarget, 0, 0));
    // Before any acquisition there is nothing to read, and no failure.
    OrvaneTapRead before{};
    EXPECT_EQ(ReadSampleTap(a_.data, 0, nullptr, 0, 0, &before), 0);
    EXPECT_EQ(before.acquisition, 0u);
    ASSERT_EQ(StartLogger(a_.cmd, a_.data, Text(folder_), 1), 1);
    const std::string expected = ExpectedStream(8, kTarget);
    Followed followed[3];
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back(
            [&, r] { followed[r] = Follow(a_.data, 1000u + 3000u * r, expected); });
    }
    ASSERT_TRUE(StartQuelmScan(a_.cmd));
    ASSERT_TRUE(WaitEnded(a_.data));
    for (std::thread& t : readers) t.join();
    for (const Followed& f : followed) {
        // The default ring holds seconds of this stream: nobody fell behind.
        EXPECT_EQ(f.skipped, 0u);
        EXPECT_EQ(f.next, kTarget);
        EXPECT_TRUE(f.bytes == expected);
    }
    ASSERT_EQ(StopLogger(a_.cmd, a_.data), 1);
    EXPECT_EQ(Concatenated(SampleFiles(folder_)), expected);

    // The ring stays readable after the end: its default size, the acquisition's figures.
    OrvaneTapRead after{};
    std::vector<int16_t> out(10);
    EXPECT_EQ(ReadSampleTap(a_.data, kTarget - 10, out.data(), 10, 0, &after), 10);
    EXPECT_EQ(after.newestIndex, kTarget);
    EXPECT_EQ(after.capacity, 8u * 20000u * 4u);
    EXPECT_EQ(after.channels, 8u);
    EXPECT_EQ(after.sampleRate, 20000);
    EXPECT_EQ(after.running, 0);
    EXPECT_GT(after.newestHostTimeNs, 0);
    EXPECT_NE(after.acquisition, 0u);
    EXPECT_EQ(std::memcmp(out.data(), expected.data() + 2u * (kTarget - 10), 20), 0);

    // The next acquisition has a ring of its own, numbered anew and counted from 0.
    ASSERT_EQ(StartLogger(a_.cmd, a_.data, Text(folder_), 1), 1);
    OrvaneTapRead next{};
    EXPECT_EQ(ReadSampleTap(a_.data, 0, nullptr, 0, 0, &next), 0);
    EXPECT_NE(next.acquisition, after.acquisition);
    EXPECT_EQ(next.newestIndex, 0u);
    ASSERT_EQ(StopLogger(a_.cmd, a_.data), 1);
}

TEST_F(LoggerControl, ALiveReaderThatFallsBehindLosesExactlyWhatItIsTold) {
    Connect(a_, LoopbackAddress(0));
    constexpr uint32_t kTarget = 4 * 50000;
    ASSERT_TRUE(SetScanParam(a_.cmd, 4, 0, 0, 25000, kTarget, 0, 0));
    ASSERT_TRUE(SetSampleTapSize(a_.data, 20000));
    ASSERT_EQ(StartLogger(a_.cmd, a_.data, Text(folder_), 1), 1);
    ASSERT_TRUE(StartQuelmScan(a_.cmd));
    ASSERT_TRUE(WaitEnded(a_.data));
    // Read only now: all but the newest 20000 samples are gone, and the reader is told so.
    const std::string expected = ExpectedStream(4, kTarget);
    const Followed f = Follow(a_.data, 7000, expected);
    EXPECT_TRUE(f.exact);
    EXPECT_EQ(f.skipped, kTarget - 20000u);
    EXPECT_EQ(f.bytes, expected.substr(2u * (kTarget - 20000u)));
    ASSERT_EQ(StopLogger(a_.cmd, a_.data), 1);
    // The files have everything, whatever the ring lost.
    EXPECT_EQ(Concatenated(SampleFiles(folder_)), expected);
}

TEST_F(LoggerControl, RingOffAndBadArgumentsAreRefusedOrEmpty) {
    Connect(a_, LoopbackAddress(0));
    char why[256];
    struct Bad {
        int32_t samples;
        bool accepted;
    };
    for (const Bad& b : {Bad{-2, false}, Bad{(1 << 26) + 1, false}, Bad{1 << 26, true},
                         Bad{0, true}, Bad{-1, true}}) {
        SCOPED_TRACE(b.samples);
        EXPECT_EQ(SetSampleTapSize(a_.data, b.samples), b.accepted);
        if (!b.accepted) {
            EXPECT_EQ(GetOrvaneLastError(why, sizeof why), ORVANE_ERROR_ARGUMENT);
        }
    }
    EXPECT_FALSE(SetSampleTapSize(a_.data + 1000, 0));
    EXPECT_EQ(GetOrvaneLastError(why, sizeof why), ORVANE_ERROR_NO_CONNECTION);

    OrvaneTapRead read{};
    int16_t sample = 0;
    EXPECT_EQ(ReadSampleTap(a_.data + 1000, 0, &sample, 1, 0, &read), -1);
    EXPECT_EQ(GetOrvaneLastError(why, sizeof why), ORVANE_ERROR_NO_CONNECTION);
    EXPECT_EQ(ReadSampleTap(a_.data, 0, &sample, 1, 0, nullptr), -1);
    EXPECT_EQ(GetOrvaneLastError(why, sizeof why), ORVANE_ERROR_ARGUMENT);
    EXPECT_EQ(ReadSampleTap(a_.data, 0, nullptr, 1, 0, &read), -1);
    EXPECT_EQ(ReadSampleTap(a_.data, 0, &sample, 1, -1, &read), -1);
    EXPECT_EQ(ReadSampleTap(a_.data, 0, &sample, 1, 60001, &read), -1);

    // With the ring off (the last setting above) an acquisition has none to read.
    ASSERT_TRUE(SetScanParam(a_.cmd, 2, 0, 0, 1000, 2000, 0, 0));
    ASSERT_EQ(StartLogger(a_.cmd, a_.data, Text(folder_), 1), 1);
    ASSERT_TRUE(StartQuelmScan(a_.cmd));
    ASSERT_TRUE(WaitEnded(a_.data));
    EXPECT_EQ(ReadSampleTap(a_.data, 0, &sample, 1, 0, &read), 0);
    EXPECT_EQ(read.acquisition, 0u);
    ASSERT_EQ(StopLogger(a_.cmd, a_.data), 1);
    EXPECT_EQ(Concatenated(SampleFiles(folder_)), ExpectedStream(2, 2000));
}
