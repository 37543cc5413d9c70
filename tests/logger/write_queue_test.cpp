// The write queue between receiving and writing: pieces never wrap, room is what the
// writer has released, records come out in order with their bytes intact, and the size an
// acquisition gets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OrvaneLogger/orvane.h"
#include "frame/write_queue_setting.h"
#include "logger/write_queue.h"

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
