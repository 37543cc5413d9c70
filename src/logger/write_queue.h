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
// position % capacity.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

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
    // stay valid until Release.
    bool Front(WriteRecord* record, int32_t waitMs);
    const uint8_t* BytesOf(const WriteRecord& record) const;
    void Release(const WriteRecord& record);

    // --- anyone ---
    size_t QueuedBytes() const;  // received and not yet written
    size_t HighWater() const;    // the most that was queued at one time

private:
    // Where a piece of `bytes` would begin; false when it does not fit now.
    bool Fits(uint32_t bytes, uint64_t* begin) const;
    bool RecordSlot() const;
    // Wakes the other side after a change of the counts. The lock orders the change
    // before a waiter's look at them, so no wake-up is lost.
    void Notify();

    // The counts are atomics so that the acquisition thread's look for room, made at every
    // pass of its poll, takes no lock; the lock only serves the waits.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::unique_ptr<uint8_t[]> ring_;
    std::unique_ptr<WriteRecord[]> records_;
    size_t capacity_ = 0;
    size_t recordCount_ = 0;
    std::atomic<uint64_t> written_{0};     // ring position after the last byte queued
    std::atomic<uint64_t> released_{0};    // ring position up to which the writer is done
    std::atomic<uint64_t> recordsIn_{0};   // records queued
    std::atomic<uint64_t> recordsOut_{0};  // records the writer is done with
    std::atomic<size_t> highWater_{0};
};

}  // namespace orvane::logger
