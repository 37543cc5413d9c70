// The queue between receiving and writing.
#include "logger/write_queue.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <type_traits>

namespace orvane::logger {

namespace {

// One record per receive; a receive of a whole TCP packet or more is the common case, and a
// slow stream (small receives) needs few of them per second.
constexpr size_t kBytesPerRecord = 1460;
constexpr size_t kMinimumRecords = 1024;
// A receive wakes the writer once this much waits (at most a quarter of the ring): half the
// sample file's buffer, so that a wake-up is worth a write, and few pages of the ring in use.
constexpr size_t kWakeBytes = size_t{64} << 10;

// The first position at or after `position` that lies at the start of a ring of `size`.
uint64_t NextLap(uint64_t position, uint64_t size) {
    const uint64_t offset = position % size;
    return offset == 0 ? position : position + (size - offset);
}

uint64_t Above(uint64_t level, uint64_t base) {
    return level > base ? level - base : 0;
}

}  // namespace

// A slot is made a record anew each time, over the one before, which is never destroyed.
static_assert(std::is_trivially_destructible_v<WriteRecord>, "records are never destroyed");

bool WriteQueue::Allocate(size_t bytes, size_t minimumBytes) {
    ring_.reset();
    records_.reset();
    capacity_ = recordCount_ = wakeBytes_ = wakeRecords_ = 0;
    written_ = released_ = recordsIn_ = recordsOut_ = 0;
    highWater_ = 0;
    restartedAt_ = UINT64_MAX;
    lapStart_ = 0;
    roomWanted_ = false;
    for (size_t size = bytes; size >= minimumBytes && size > 0; size /= 2) {
        const size_t count = std::max(kMinimumRecords, size / kBytesPerRecord);
        ring_.reset(new (std::nothrow) uint8_t[size]);
        records_.reset(new (std::nothrow) RecordStorage[count]);
        if (ring_ && records_) {
            capacity_ = size;
            recordCount_ = count;
            wakeBytes_ = std::max<size_t>(1, std::min(kWakeBytes, size / 4));
            wakeRecords_ = std::max<size_t>(1, count / 4);
            return true;
        }
        ring_.reset();
        records_.reset();
    }
    return false;
}

bool WriteQueue::Empty() const {
    return recordsOut_.load() == recordsIn_.load(std::memory_order_relaxed);
}

bool WriteQueue::RecordSlot() const {
    const uint64_t out = std::max<uint64_t>(recordsOut_.load(), lapStart_);
    return recordsIn_.load(std::memory_order_relaxed) - out < recordCount_;
}

bool WriteQueue::Fits(uint32_t bytes, uint64_t* begin, bool* restart) const {
    if (capacity_ == 0 || bytes > capacity_ || !RecordSlot()) return false;
    uint64_t start = written_.load(std::memory_order_relaxed);
    // The writer is done with every byte: the piece starts again at the ring's beginning,
    // so that the pages just used serve again.
    *restart = Empty();
    if (*restart) {
        *begin = NextLap(start, capacity_);
        return true;
    }
    const uint64_t offset = start % capacity_;
    // A piece never wraps: one that would run past the end begins at the start.
    if (offset + bytes > capacity_) start += capacity_ - offset;
    if (start + bytes - released_.load() > capacity_) return false;
    *begin = start;
    return true;
}

uint64_t WriteQueue::TakeRecordSlot() {
    const uint64_t in = recordsIn_.load(std::memory_order_relaxed);
    if (in % recordCount_ == 0 || !Empty()) return in;
    // Nothing waits: the record goes to the first slot of the next lap, and the writer,
    // told where the records started again, follows.
    restartedAt_.store(in, std::memory_order_relaxed);
    lapStart_ = NextLap(in, recordCount_);
    return lapStart_;
}

void WriteQueue::Publish(const WriteRecord& record, uint64_t slot) {
    ::new (records_[slot % recordCount_].bytes) WriteRecord(record);
    recordsIn_.store(slot + 1, std::memory_order_release);
}

void WriteQueue::Notify() {
    { std::lock_guard<std::mutex> lock(mutex_); }
    changed_.notify_all();
}

template <class Ready>
bool WriteQueue::WaitForProducer(Ready ready, int32_t waitMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    roomWanted_.store(true);
    // The writer may be between two of its own rounds with the queue full.
    changed_.notify_all();
    bool got = true;
    if (waitMs < 0) {
        changed_.wait(lock, ready);
    } else {
        got = changed_.wait_for(lock, std::chrono::milliseconds(waitMs), ready);
    }
    roomWanted_.store(false);
    return got;
}

bool WriteQueue::WaitForRoom(uint32_t bytes, int32_t waitMs) {
    uint64_t begin = 0;
    bool restart = false;
    if (Fits(bytes, &begin, &restart)) return true;
    if (waitMs <= 0) return false;
    return WaitForProducer([&] { return Fits(bytes, &begin, &restart); }, waitMs);
}

void WriteQueue::PushData(const void* data, WriteRecord record) {
    uint64_t begin = 0;
    bool restart = false;
    // The caller waited for room, and the writer only ever makes more of it.
    if (!Fits(record.bytes, &begin, &restart))
        WaitForProducer([&] { return Fits(record.bytes, &begin, &restart); }, -1);
    // An empty queue has released every byte, also the ones it now skips to begin anew.
    if (restart) released_.store(begin);
    // The piece lies beyond every record the writer can see, and only this thread queues.
    if (record.bytes > 0) std::memcpy(ring_.get() + begin % capacity_, data, record.bytes);
    record.kind = WriteRecord::kData;
    record.begin = begin;
    record.end = begin + record.bytes;
    record.queuedAt = platform::PerfCounter();
    const uint64_t writtenBefore = written_.load(std::memory_order_relaxed);
    const uint64_t in = recordsIn_.load(std::memory_order_relaxed);
    const uint64_t slot = TakeRecordSlot();
    written_.store(record.end, std::memory_order_relaxed);
    Publish(record, slot);
    WakeWhenWorthAWrite(writtenBefore, record.end, in, slot);
}

void WriteQueue::WakeWhenWorthAWrite(uint64_t writtenBefore, uint64_t written, uint64_t in,
                                     uint64_t slot) {
    const uint64_t released = released_.load(std::memory_order_acquire);
    const uint64_t out = recordsOut_.load(std::memory_order_acquire);
    const size_t queued = static_cast<size_t>(Above(written, released));
    if (queued > highWater_.load(std::memory_order_relaxed))
        highWater_.store(queued, std::memory_order_relaxed);
    // Only the receive that brings the queue to the mark wakes the writer: a writer woken
    // once takes everything that waits before it sleeps again.
    const bool bytes = queued >= wakeBytes_ && Above(writtenBefore, released) < wakeBytes_;
    // A record that began the ring anew is the only one queued.
    const uint64_t records = slot == in ? Above(in + 1, out) : 1;
    if (bytes || records == wakeRecords_) Notify();
}

void WriteQueue::PushMark(WriteRecord::Kind kind) {
    if (!RecordSlot()) WaitForProducer([&] { return RecordSlot(); }, -1);
    WriteRecord record;
    record.kind = kind;
    record.begin = record.end = written_.load(std::memory_order_relaxed);
    record.queuedAt = platform::PerfCounter();
    Publish(record, TakeRecordSlot());
    Notify();
}

bool WriteQueue::Front(WriteRecord* record, int32_t waitMs) {
    uint64_t out = recordsOut_.load(std::memory_order_relaxed);
    const auto queued = [&] { return recordsIn_.load(std::memory_order_acquire) > out; };
    if (!queued()) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!changed_.wait_for(lock, std::chrono::milliseconds(waitMs), queued)) return false;
    }
    // Published with the record, so seen here when the record is.
    if (restartedAt_.load(std::memory_order_relaxed) == out) {
        // The queue was empty and started again at the first slot of the next lap.
        out = NextLap(out, recordCount_);
        recordsOut_.store(out);
    }
    *record =
        *std::launder(reinterpret_cast<const WriteRecord*>(records_[out % recordCount_].bytes));
    return true;
}

const uint8_t* WriteQueue::BytesOf(const WriteRecord& record) const {
    return ring_.get() + record.begin % capacity_;
}

void WriteQueue::Release(const WriteRecord& record) {
    released_.store(record.end);
    recordsOut_.store(recordsOut_.load(std::memory_order_relaxed) + 1);
    // Sequentially consistent with the producer's flag: it waits only when it saw no room.
    if (roomWanted_.load()) Notify();
}

size_t WriteQueue::QueuedBytes() const {
    const uint64_t released = released_.load(std::memory_order_acquire);
    const uint64_t written = written_.load(std::memory_order_acquire);
    return static_cast<size_t>(Above(written, released));
}

size_t WriteQueue::HighWater() const {
    return highWater_.load(std::memory_order_relaxed);
}

WriteQueue::Placement WriteQueue::NextPlacement() const {
    if (capacity_ == 0) return {0, 0};
    const bool empty = Empty();
    const uint64_t written = written_.load(std::memory_order_relaxed);
    const uint64_t in = recordsIn_.load(std::memory_order_relaxed);
    return {static_cast<size_t>((empty ? NextLap(written, capacity_) : written) % capacity_),
            static_cast<size_t>((empty ? NextLap(in, recordCount_) : in) % recordCount_)};
}

}  // namespace orvane::logger
