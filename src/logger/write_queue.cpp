// The queue between receiving and writing.
#include "logger/write_queue.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

namespace orvane::logger {

namespace {

// One record per receive; a receive of a whole TCP packet or more is the common case, and a
// slow stream (small receives) needs few of them per second.
constexpr size_t kBytesPerRecord = 1460;
constexpr size_t kMinimumRecords = 1024;

}  // namespace

// Resets plain fields and frees the old ring without the lock, so neither thread may be using the
// queue during the call.
bool WriteQueue::Allocate(size_t bytes, size_t minimumBytes) {
    ring_.reset();
    records_.reset();
    capacity_ = recordCount_ = 0;
    written_ = released_ = recordsIn_ = recordsOut_ = 0;
    highWater_ = 0;
    for (size_t size = bytes; size >= minimumBytes && size > 0; size /= 2) {
        // Rings below 1024 * 1460 = 1,495,040 bytes get the minimum of 1024 records.
        const size_t count = std::max(kMinimumRecords, size / kBytesPerRecord);
        ring_.reset(new (std::nothrow) uint8_t[size]);
        records_.reset(new (std::nothrow) WriteRecord[count]);
        if (ring_ && records_) {
            capacity_ = size;
            recordCount_ = count;
            return true;
        }
        ring_.reset();
        records_.reset();
    }
    return false;
}

bool WriteQueue::RecordSlot() const {
    // The difference is the number of slots in use. The acquire pairs with the release in Release,
    // so a slot is reused only after the writer is done with it.
    return recordsIn_.load(std::memory_order_relaxed) -
               recordsOut_.load(std::memory_order_acquire) <
           recordCount_;
}

bool WriteQueue::Fits(uint32_t bytes, uint64_t* begin) const {
    // The capacity test comes first because the modulo below would divide by zero before a
    // successful Allocate.
    if (capacity_ == 0 || bytes > capacity_ || !RecordSlot()) return false;
    uint64_t start = written_.load(std::memory_order_relaxed);
    const uint64_t offset = start % capacity_;
    // A piece never wraps: one that would run past the end begins at the start.
    if (offset + bytes > capacity_) start += capacity_ - offset;
    // The skipped tail counts as used. With capacity 100, written_ 90 and 20 bytes, start moves
    // from 90 to 100, and the piece fits once released_ is 20 or more (120 - 20 = 100).
    if (start + bytes - released_.load(std::memory_order_acquire) > capacity_) return false;
    *begin = start;
    return true;
}

void WriteQueue::Notify() {
    { std::lock_guard<std::mutex> lock(mutex_); }
    changed_.notify_all();
}

bool WriteQueue::WaitForRoom(uint32_t bytes, int32_t waitMs) {
    uint64_t begin = 0;
    if (Fits(bytes, &begin)) return true;
    if (waitMs <= 0) return false;
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is tested again under the lock, so room made since the first look is not
    // missed.
    return changed_.wait_for(lock, std::chrono::milliseconds(waitMs),
                             [&] { return Fits(bytes, &begin); });
}

void WriteQueue::PushData(const void* data, WriteRecord record) {
    uint64_t begin = 0;
    if (!Fits(record.bytes, &begin)) {
        // The caller waited for room, and the writer only ever makes more of it.
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return Fits(record.bytes, &begin); });
    }
    // The piece lies beyond every record the writer can see, and only this thread queues.
    if (record.bytes > 0) std::memcpy(ring_.get() + begin % capacity_, data, record.bytes);
    record.kind = WriteRecord::kData;
    record.begin = begin;
    // Since the end is an absolute position, releasing this record also frees a tail skipped
    // before its begin.
    record.end = begin + record.bytes;
    const uint64_t in = recordsIn_.load(std::memory_order_relaxed);
    records_[in % recordCount_] = record;
    written_.store(record.end, std::memory_order_relaxed);
    // This store publishes the record to Front's acquire load, so it must follow the copy of the
    // bytes and the filling of the slot; earlier, the writer could read either half written.
    recordsIn_.store(in + 1, std::memory_order_release);
    const size_t queued =
        static_cast<size_t>(record.end - released_.load(std::memory_order_acquire));
    if (queued > highWater_.load(std::memory_order_relaxed))
        highWater_.store(queued, std::memory_order_relaxed);
    Notify();
}

void WriteQueue::PushMark(WriteRecord::Kind kind) {
    if (!RecordSlot()) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return RecordSlot(); });
    }
    WriteRecord record;
    record.kind = kind;
    // A mark takes no bytes: begin and end both equal written_, so its release moves released_ no
    // further than the data queued before it.
    record.begin = record.end = written_.load(std::memory_order_relaxed);
    const uint64_t in = recordsIn_.load(std::memory_order_relaxed);
    records_[in % recordCount_] = record;
    recordsIn_.store(in + 1, std::memory_order_release);
    Notify();
}

bool WriteQueue::Front(WriteRecord* record, int32_t waitMs) {
    // One load is enough, because only Release on this same thread advances the count. Front
    // removes nothing: called again before Release, it returns the same record.
    const uint64_t out = recordsOut_.load(std::memory_order_relaxed);
    const auto queued = [&] { return recordsIn_.load(std::memory_order_acquire) > out; };
    if (!queued()) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!changed_.wait_for(lock, std::chrono::milliseconds(waitMs), queued)) return false;
    }
    *record = records_[out % recordCount_];
    return true;
}

const uint8_t* WriteQueue::BytesOf(const WriteRecord& record) const {
    return ring_.get() + record.begin % capacity_;
}

void WriteQueue::Release(const WriteRecord& record) {
    // The bytes are freed before the slot, so a producer that sees the slot free through
    // recordsOut_ sees the room too. Records must be released in the order Front gave them, as
    // released_ is simply set to this end.
    released_.store(record.end, std::memory_order_release);
    recordsOut_.store(recordsOut_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    Notify();
}

size_t WriteQueue::QueuedBytes() const {
    // Loading released_ first means that progress between the two loads can only make the result
    // too large, not negative. Skipped tails are included.
    const uint64_t released = released_.load(std::memory_order_acquire);
    const uint64_t written = written_.load(std::memory_order_acquire);
    return written > released ? static_cast<size_t>(written - released) : 0;
}

size_t WriteQueue::HighWater() const {
    return highWater_.load(std::memory_order_relaxed);
}

}  // namespace orvane::logger
