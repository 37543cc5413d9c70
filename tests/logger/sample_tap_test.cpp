// The ring of newest samples: a reader that falls behind is told exactly what it lost and
// every sample it is given is the one at its index, also with readers and the writer at
// once; the newest index and time belong together; the end reaches waiting readers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "logger/sample_tap.h"

using orvane::logger::SampleTap;

namespace {

// Sample k of the test streams: its index, cut to 16 bits, so any sample shows where it
// came from.
int16_t ValueAt(uint64_t index) {
    return static_cast<int16_t>(static_cast<uint16_t>(index * 40503u + 7u));
}

// Appends `count` samples from index `first` on, as the module's bytes.
void AppendRun(SampleTap& tap, uint64_t first, uint32_t count, int64_t timeNs = 0) {
    std::vector<uint8_t> bytes(2u * count);
    for (uint32_t i = 0; i < count; ++i) {
        const int16_t value = ValueAt(first + i);
        std::memcpy(bytes.data() + 2u * i, &value, 2);
    }
    tap.Append(bytes.data(), count, timeNs);
}

// True when every sample of the read is the one at its index.
::testing::AssertionResult Exact(const std::vector<int16_t>& out, const OrvaneTapRead& read) {
    for (uint32_t i = 0; i < read.count; ++i) {
        if (out[i] != ValueAt(read.firstIndex + i))
            return ::testing::AssertionFailure() << "sample " << read.firstIndex + i << " wrong";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(SampleTap, AReaderBehindIsToldExactlyWhatItLost) {
    struct Case {
        size_t capacity;
        std::vector<uint32_t> receives;
        uint64_t from;
        uint32_t max;
        uint64_t first, count, skipped;
    };
    const Case cases[] = {
        // Nothing lost: from the start, all of it.
        {1000, {300, 300}, 0, 5000, 0, 600, 0},
        // Up to the ring's edge exactly: nothing lost.
        {1000, {500, 500}, 0, 5000, 0, 1000, 0},
        // One receive past the edge: the oldest 250 are gone.
        {1000, {500, 500, 250}, 0, 5000, 250, 1000, 250},
        // A reader partway in, behind the edge.
        {1000, {700, 700, 700}, 900, 5000, 1100, 1000, 200},
        // A reader within the ring: nothing lost, at most `max` given, oldest first.
        {1000, {700, 700, 700}, 1500, 100, 1500, 100, 0},
        // One receive larger than the ring: only its newest samples are kept.
        {1000, {2500}, 0, 5000, 1500, 1000, 1500},
        // A reader ahead of the newest sample: nothing, nothing lost.
        {1000, {100}, 400, 5000, 400, 0, 0},
        // Receives and a ring of sizes that are no multiple of the ring's words of four.
        {1001, {3, 998, 7}, 0, 5000, 7, 1001, 7},
        {1001, {1, 1, 1, 1, 1, 1, 1}, 2, 3, 2, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "capacity " << c.capacity << " from " << c.from);
        auto tap = SampleTap::Make(c.capacity, 4, 1000, 9);
        ASSERT_TRUE(tap);
        uint64_t written = 0;
        for (uint32_t n : c.receives) {
            AppendRun(*tap, written, n, static_cast<int64_t>(written));
            written += n;
        }
        std::vector<int16_t> out(c.max);
        OrvaneTapRead read{};
        EXPECT_EQ(tap->Read(c.from, out.data(), c.max, &read), c.count);
        EXPECT_EQ(read.firstIndex, c.first);
        EXPECT_EQ(read.count, c.count);
        EXPECT_EQ(read.skipped, c.skipped);
        EXPECT_EQ(read.newestIndex, written);
        EXPECT_EQ(read.newestHostTimeNs, static_cast<int64_t>(written - c.receives.back()));
        EXPECT_EQ(read.channels, 4u);
        EXPECT_EQ(read.sampleRate, 1000);
        EXPECT_EQ(read.acquisition, 9u);
        EXPECT_EQ(read.capacity, c.capacity);
        EXPECT_EQ(read.running, 1);
        EXPECT_TRUE(Exact(out, read));
    }
}

// Readers at different paces beside a writer that goes round the ring many times: each
// reader's samples are exact, and what it got and what it was told it lost add up to the
// whole stream, with no index twice.
TEST(SampleTap, ConcurrentReadersGetExactSamplesAndExactGaps) {
    constexpr size_t kCapacity = 4093;
    constexpr uint64_t kTotal = 3000000;
    auto tap = SampleTap::Make(kCapacity, 8, 100000, 1);
    ASSERT_TRUE(tap);

    struct Tally {
        uint64_t got = 0, skipped = 0, next = 0;
        bool exact = true, inOrder = true;
    };
    constexpr int kReaders = 4;
    Tally tallies[kReaders];
    std::atomic<bool> go{false};
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&, r] {
            Tally& t = tallies[r];
            // Reader 0 takes everything it can; the others take small bites and dawdle,
            // so they fall behind and lose samples.
            const uint32_t bite = r == 0 ? 4096u : 97u * static_cast<uint32_t>(r);
            std::vector<int16_t> out(bite);
            while (!go.load()) std::this_thread::yield();
            for (;;) {
                OrvaneTapRead read{};
                tap->Read(t.next, out.data(), bite, &read);
                if (read.firstIndex != t.next + read.skipped) t.inOrder = false;
                if (!Exact(out, read)) t.exact = false;
                t.got += read.count;
                t.skipped += read.skipped;
                t.next = read.firstIndex + read.count;
                if (read.running == 0 && t.next == read.newestIndex) break;
                if (r != 0) std::this_thread::yield();
                if (read.count == 0) tap->WaitFor(t.next, 5);
            }
        });
    }
    go.store(true);
    uint64_t written = 0;
    while (written < kTotal) {
        const uint32_t n = 1 + static_cast<uint32_t>((written * 7919u) % 1800u);
        AppendRun(*tap, written, n);
        written += n;
    }
    tap->End();
    for (std::thread& t : readers) t.join();
    for (int r = 0; r < kReaders; ++r) {
        SCOPED_TRACE(r);
        EXPECT_TRUE(tallies[r].exact);
        EXPECT_TRUE(tallies[r].inOrder);
        EXPECT_EQ(tallies[r].got + tallies[r].skipped, written);
        EXPECT_EQ(tallies[r].next, written);
    }
}

// The newest index and its time are those of one receive, also while the writer runs.
TEST(SampleTap, NewestIndexAndTimeComeFromTheSameReceive) {
    auto tap = SampleTap::Make(1 << 16, 1, 1000, 1);
    ASSERT_TRUE(tap);
    std::atomic<bool> done{false};
    bool matched = true;
    std::thread reader([&] {
        while (!done.load()) {
            OrvaneTapRead read{};
            tap->Read(0, nullptr, 0, &read);
            // The writer stamps each receive with its end index times three.
            if (read.newestHostTimeNs != static_cast<int64_t>(read.newestIndex) * 3)
                matched = false;
        }
    });
    uint64_t written = 0;
    for (int i = 0; i < 200000; ++i) {
        const uint32_t n = 1 + static_cast<uint32_t>(i % 13);
        AppendRun(*tap, written, n, static_cast<int64_t>(written + n) * 3);
        written += n;
    }
    done.store(true);
    reader.join();
    EXPECT_TRUE(matched);
}

TEST(SampleTap, AWaitingReaderWakesForASampleAndForTheEnd) {
    auto tap = SampleTap::Make(1000, 1, 1000, 1);
    ASSERT_TRUE(tap);
    EXPECT_FALSE(tap->WaitFor(0, 0));
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        AppendRun(*tap, 0, 10);
    });
    EXPECT_TRUE(tap->WaitFor(0, 30000));
    writer.join();
    EXPECT_FALSE(tap->WaitFor(10, 0));  // nothing beyond index 10 yet
    std::thread ender([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        tap->End();
    });
    EXPECT_TRUE(tap->WaitFor(10, 30000));
    ender.join();
    OrvaneTapRead read{};
    std::vector<int16_t> out(20);
    EXPECT_EQ(tap->Read(0, out.data(), 20, &read), 10u);
    EXPECT_EQ(read.running, 0);
    EXPECT_TRUE(Exact(out, read));
}
