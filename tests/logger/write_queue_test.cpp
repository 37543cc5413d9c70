// The write queue between receiving and writing: pieces never wrap, room is what the
// writer has released, records come out in order with their bytes intact, an empty queue
// starts again at the beginning of its rings, a sleeping writer is woken by enough data
// and by marks, and the size an acquisition gets.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "OrvaneLogger/orvane.h"
#include "frame/write_queue_setting.h"
#include "logger/write_queue.h"
#include "platform/platform.h"
#include "support/test_support.h"

using orvane::logger::WriteQueue;
using orvane::logger::WriteRecord;

namespace {

std::string Piece(char c, uint32_t size) {
    return std::string(size, c);
}

void Push(WriteQueue& q, const std::string& bytes) {
    WriteRecord r;
    r.bytes = static_cast<uint32_t>(bytes.size());
    q.PushData(bytes.data(), r);
}

std::string Pop(WriteQueue& q) {
    WriteRecord r;
    if (!q.Front(&r, 0)) return "(none)";
    std::string bytes(reinterpret_cast<const char*>(q.BytesOf(r)), r.bytes);
    if (r.kind != WriteRecord::kData) bytes = r.kind == WriteRecord::kEnd ? "(end)" : "(close)";
    q.Release(r);
    return bytes;
}

}  // namespace

TEST(WriteQueue, RoomIsWhatTheWriterReleasedAndPiecesNeverWrap) {
    WriteQueue q;
    ASSERT_TRUE(q.Allocate(1000, 100));
    EXPECT_EQ(q.capacity(), 1000u);
    EXPECT_TRUE(q.WaitForRoom(1000, 0));
    EXPECT_FALSE(q.WaitForRoom(1001, 0));  // larger than the queue: never
    Push(q, Piece('a', 600));
    EXPECT_EQ(q.QueuedBytes(), 600u);
    EXPECT_TRUE(q.WaitForRoom(400, 0));
    EXPECT_FALSE(q.WaitForRoom(401, 0));
    Push(q, Piece('b', 300));  // 600..900
    // 100 bytes left at the end and 0 at the start: a piece of 200 fits nowhere...
    EXPECT_FALSE(q.WaitForRoom(200, 0));
    EXPECT_EQ(Pop(q), Piece('a', 600));
    // ... until the first piece is written: then it begins at the start, whole.
    EXPECT_TRUE(q.WaitForRoom(200, 10));
    Push(q, Piece('c', 200));
    EXPECT_EQ(q.QueuedBytes(), 300u + 100u + 200u);  // the skipped end counts until released
    q.PushMark(WriteRecord::kClose);
    q.PushMark(WriteRecord::kEnd);
    EXPECT_EQ(Pop(q), Piece('b', 300));
    EXPECT_EQ(Pop(q), Piece('c', 200));
    EXPECT_EQ(Pop(q), "(close)");
    EXPECT_EQ(Pop(q), "(end)");
    EXPECT_EQ(Pop(q), "(none)");
    EXPECT_EQ(q.QueuedBytes(), 0u);
    EXPECT_EQ(q.HighWater(), 900u);
}

TEST(WriteQueue, AnEmptyQueueStartsAgainAtTheBeginningOfItsRings) {
    WriteQueue q;
    ASSERT_TRUE(q.Allocate(1000, 100));
    // Far more rounds than the ring has bytes or records: each receive is written before
    // the next comes, so each lies at the start of both rings, marks or not.
    for (int round = 0; round < 3000; ++round) {
        const std::string piece = Piece(static_cast<char>('a' + round % 26), 300);
        const WriteQueue::Placement before = q.NextPlacement();
        ASSERT_EQ(before.byteOffset, 0u) << round;
        ASSERT_EQ(before.recordSlot, 0u) << round;
        Push(q, piece);
        const WriteQueue::Placement after = q.NextPlacement();
        EXPECT_EQ(after.byteOffset, 300u);
        EXPECT_EQ(after.recordSlot, 1u);
        if (round % 7 == 0) q.PushMark(WriteRecord::kClose);
        ASSERT_EQ(Pop(q), piece) << round;
        if (round % 7 == 0) ASSERT_EQ(Pop(q), "(close)") << round;
        ASSERT_EQ(Pop(q), "(none)");
    }
    EXPECT_EQ(q.QueuedBytes(), 0u);
    EXPECT_EQ(q.HighWater(), 300u);
}

TEST(WriteQueue, AfterAStartAgainAStalledWriterStillHasTheWholeRing) {
    WriteQueue q;
    ASSERT_TRUE(q.Allocate(1000, 100));
    Push(q, Piece('x', 300));
    ASSERT_EQ(Pop(q), Piece('x', 300));
    // The writer stalls: nothing is released, and the whole ring takes what comes.
    for (char c : {'a', 'b', 'c', 'd'}) {
        ASSERT_TRUE(q.WaitForRoom(250, 0)) << c;
        Push(q, Piece(c, 250));
    }
    EXPECT_EQ(q.QueuedBytes(), 1000u);
    EXPECT_FALSE(q.WaitForRoom(1, 0));
    // A queue that is not empty keeps its place: a piece released leaves the others where
    // they are, and the next one goes behind them.
    EXPECT_EQ(Pop(q), Piece('a', 250));
    EXPECT_EQ(q.NextPlacement().byteOffset, 0u);  // the end of the ring, which is its start
    EXPECT_EQ(q.NextPlacement().recordSlot, 4u);
    ASSERT_TRUE(q.WaitForRoom(250, 0));
    Push(q, Piece('e', 250));
    for (char c : {'b', 'c', 'd', 'e'}) EXPECT_EQ(Pop(q), Piece(c, 250));
    EXPECT_EQ(Pop(q), "(none)");
    EXPECT_EQ(q.HighWater(), 1000u);
}

TEST(WriteQueue, AfterAStartAgainAStalledWriterStillHasEveryRecord) {
    WriteQueue q;
    ASSERT_TRUE(q.Allocate(1u << 20, 1u << 20));  // 1024 records
    Push(q, "ab");
    ASSERT_EQ(Pop(q), "ab");
    // The records start again at the first slot; the slots skipped are free although the
    // writer has not looked there yet.
    for (int i = 0; i < 1024; ++i) {
        ASSERT_TRUE(q.WaitForRoom(2, 0)) << i;
        Push(q, std::to_string(1000 + i).substr(2));
    }
    EXPECT_FALSE(q.WaitForRoom(2, 0));
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(Pop(q), std::to_string(1000 + i).substr(2)) << i;
    EXPECT_EQ(Pop(q), "(none)");
}

namespace {

// A writer asleep in Front with a long wait, on a thread of its own.
class SleepingWriter {
public:
    explicit SleepingWriter(WriteQueue& q)
        : queue_(q), thread_([this] {
              WriteRecord record;
              got_ = queue_.Front(&record, 60000);
              woke_ = true;
          }) {}
    ~SleepingWriter() { thread_.join(); }
    bool Woke() {
        return orvane::test::WaitFor([this] { return woke_.load(); }, 30000) && got_;
    }

private:
    WriteQueue& queue_;
    std::atomic<bool> woke_{false};
    std::atomic<bool> got_{false};
    std::thread thread_;
};

}  // namespace

TEST(WriteQueue, ASleepingWriterWakesWhenTheQueueHoldsEnoughAndForAMark) {
    struct Case {
        const char* what;
        uint32_t pieceBytes;  // 0: a mark
        int pieces;
    };
    // A quarter of a MiB ring's 64 KiB, or a quarter of its 1024 records.
    const std::vector<Case> cases = {
        {"bytes", 29200, 3}, {"records", 2, 256}, {"close", 0, 1}, {"end", 0, 1}};
    for (const Case& c : cases) {
        WriteQueue q;
        ASSERT_TRUE(q.Allocate(1u << 20, 1u << 20));
        {
            SleepingWriter writer(q);
            // Most often the writer is asleep by now; when it is not, it finds the records
            // at once, and the case proves less but holds all the same.
            orvane::platform::SleepMs(50);
            for (int i = 0; i < c.pieces; ++i) {
                if (c.pieceBytes == 0) {
                    q.PushMark(std::string(c.what) == "end" ? WriteRecord::kEnd
                                                            : WriteRecord::kClose);
                } else {
                    Push(q, Piece('w', c.pieceBytes));
                }
            }
            EXPECT_TRUE(writer.Woke()) << c.what;
        }
        int popped = 0;
        while (Pop(q) != "(none)") ++popped;
        EXPECT_EQ(popped, c.pieces) << c.what;
    }
}

TEST(WriteQueue, WithoutAnAllocationThereIsNoRoom) {
    WriteQueue none;
    EXPECT_FALSE(none.Allocate(100, 200));  // the least asked for is more than the size
    EXPECT_EQ(none.capacity(), 0u);
    EXPECT_FALSE(none.WaitForRoom(1, 0));
}

TEST(WriteQueue, AutomaticSizeIsEightSecondsWithinItsBounds) {
    struct Case {
        double bytesPerSecond;
        size_t bytes;
    };
    // The sizing is the library's internal code, linked into this program: its setting is
    // set here through the internal setter (the exported one sets the shared library's).
    ASSERT_TRUE(orvane::SetWriteQueueMiB(0));
    const std::vector<Case> cases = {
        {0, 1u << 20}, {1600, 1u << 20}, {1.6e6, 12800000}, {16e6, 64u << 20}, {-5, 1u << 20}};
    for (const Case& c : cases)
        EXPECT_EQ(orvane::WriteQueueBytes(c.bytesPerSecond), c.bytes) << c.bytesPerSecond;
    ASSERT_TRUE(orvane::SetWriteQueueMiB(3));
    EXPECT_EQ(orvane::WriteQueueBytes(1.6e6), 3u << 20);
    orvane::SetWriteQueueMiB(0);
}
