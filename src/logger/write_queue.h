// WriteQueue: the bounded queue between the acquisition thread, which receives, counts and
// acknowledges, and the writer thread, which puts the samples into the files. A disk that
// stalls then holds up the writer only; receiving goes on until the queue is full, and
// only then waits, as it did when it wrote itself. Nothing is ever dropped.
//
// One producer (the acquisition thread) and one consumer (the writer). The bytes lie in
// one ring allocated at the start of an acquisition; each receive takes one contiguous
// piece of it (a piece that would run past the end begins at the start instead), so the
// writer hands every receive to the file in one write, as the thread did. Records say what
// to do with each piece. Positions count up for ever (64 bits); a position's byte lies at
// position % capacity, a record's at its position % the number of records.
//
// Memory follows what is queued, not the ring's size: whenever the queue is empty the next
// piece and its record start again at the beginning of their rings, so while the disk keeps
// up the same few pages serve every receive, and the rest of the ring is only touched when
// the writer falls behind (a stall still has the whole ring).
//
// Wake-ups follow the disk, not the network: a receive wakes the writer only when the queue
// holds enough to be worth a write (wakeBytes(), or a quarter of the records), and
// otherwise the writer comes by itself at its own pace (see SampleWriter). A mark, and a
// producer about to wait for room, always wake it. The writer wakes the producer only
// when it waits for room.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>

#include "platform/platform.h"

namespace orvane::logger {

struct WriteRecord {
    enum Kind : uint8_t {
        kData,   // one receive: write it, change the file first or after as it says
        kClose,  // the acquisition ended on its own side: close the sample file
        kEnd,    // nothing more comes: flush what is open and end the writer
    };
    Kind kind = kData;
    bool openFirst = false;      // the acquisition's first file opens before this receive
    bool fileDue = false;        // the current file is due for a change at this receive
    int32_t reason = -1;         // why it is due (FileReason); the first file's is kFileFirst
    uint32_t bytes = 0;          // received bytes (all written in packet mode)
    uint32_t words = 0;          // whole samples of them (written outside packet mode)
    uint32_t total = 0;          // totalRead after this receive was counted
    uint64_t samples = 0;        // samples since the start, this receive included
    uint64_t begin = 0;          // ring position of the first byte
    uint64_t end = 0;            // ring position after the last byte (and any skipped tail)
    int64_t queuedAt = 0;        // the performance counter when the record was queued
    platform::LocalTime time{};  // the local time of this receive, for the names of files
};

class WriteQueue {
public:
    WriteQueue() = default;
    WriteQueue(const WriteQueue&) = delete;
    WriteQueue& operator=(const WriteQueue&) = delete;

    // Allocates the ring of `bytes` (and its records); on a failed allocation tries half
    // the size, down to `minimumBytes`. False when not even that could be had.
    bool Allocate(size_t bytes, size_t minimumBytes);
    size_t capacity() const { return capacity_; }
    // Queued bytes from which on a receive wakes the writer.
    size_t wakeBytes() const { return wakeBytes_; }

    // --- the acquisition thread ---
    // Waits up to `waitMs` until a receive of `bytes` fits (and a record). True when it does.
    bool WaitForRoom(uint32_t bytes, int32_t waitMs);
    // Copies a receive into the ring and queues its record; the caller waited for room.
    // `record.begin` and `record.end` are set here.
    void PushData(const void* data, WriteRecord record);
    // Queues a record without bytes (kClose, kEnd); waits for a record slot only.
    void PushMark(WriteRecord::Kind kind);

    // --- the writer ---
    // The oldest record, waiting up to `waitMs` for one; false when none came. Its bytes
    // stay valid until Release. Receives alone end the wait only once they are worth a
    // write; marks end it at once.
    bool Front(WriteRecord* record, int32_t waitMs);
    const uint8_t* BytesOf(const WriteRecord& record) const;
    void Release(const WriteRecord& record);

    // --- anyone ---
    size_t QueuedBytes() const;  // received and not yet written
    size_t HighWater() const;    // the most that was queued at one time

    // Where the next piece and its record would go now: the offset in the ring of bytes and
    // the slot in the ring of records. For tests of the restart of an empty queue.
    struct Placement {
        size_t byteOffset;
        size_t recordSlot;
    };
    Placement NextPlacement() const;

private:
    // Whether the writer is done with every record queued: then both rings start again.
    bool Empty() const;
    // Where a piece of `bytes` would begin; false when it does not fit now. `restart` tells
    // whether it begins the ring anew because the queue is empty.
    bool Fits(uint32_t bytes, uint64_t* begin, bool* restart) const;
    bool RecordSlot() const;
    // The position of the next record: the next one, or where the records start again.
    uint64_t TakeRecordSlot();
    void Publish(const WriteRecord& record, uint64_t slot);
    // The producer's wait until `ready` (room for what it queues), up to `waitMs` or
    // without bound when that is negative. Wakes the writer first, so that it frees room now.
    template <class Ready>
    bool WaitForProducer(Ready ready, int32_t waitMs);
    // After a receive was queued: wakes the writer when the queue just came to hold enough.
    // `in` is the count of records before it, `slot` the position it took.
    void WakeWhenWorthAWrite(uint64_t writtenBefore, uint64_t written, uint64_t in, uint64_t slot);
    // Wakes the other side after a change of the counts. The lock orders the change
    // before a waiter's look at them, so no wake-up is lost.
    void Notify();

    // The counts are atomics so that the acquisition thread's look for room, made at every
    // pass of its poll, takes no lock; the lock only serves the waits.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::unique_ptr<uint8_t[]> ring_;
    // The records' slots are raw storage, made a record only when one is queued there: a
    // slot's page becomes resident when it is first used, not when the queue is made.
    struct RecordStorage {
        alignas(WriteRecord) unsigned char bytes[sizeof(WriteRecord)];
    };
    std::unique_ptr<RecordStorage[]> records_;

    size_t capacity_ = 0;
    size_t recordCount_ = 0;
    size_t wakeBytes_ = 0;
    size_t wakeRecords_ = 0;
    std::atomic<uint64_t> written_{0};     // ring position after the last byte queued
    std::atomic<uint64_t> released_{0};    // ring position up to which the writer is done
    std::atomic<uint64_t> recordsIn_{0};   // records queued
    std::atomic<uint64_t> recordsOut_{0};  // records the writer is done with
    std::atomic<size_t> highWater_{0};
    // The position at which the records last started again at the next lap's first slot
    // (none yet: the largest value). Written before the record there is published; the
    // writer, at that position, follows. It is written again only once the writer has
    // passed it, as the records start again only in an empty queue.
    std::atomic<uint64_t> restartedAt_{UINT64_MAX};
    // The producer's own: the first position of that lap. Until the writer gets there, the
    // slots it skips are free.
    uint64_t lapStart_ = 0;
    // Set by the producer while it waits for room, so that only then a release wakes it.
    // Its store and the writer's look at it are sequentially consistent with the counts:
    // either the writer sees the flag, or the producer sees the room the writer made.
    std::atomic<bool> roomWanted_{false};
};

}  // namespace orvane::logger
