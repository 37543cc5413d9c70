// The sample ring: appends by the acquisition thread, lock-free copies by any reader.
#include "logger/sample_tap.h"

#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "frame/hires_timer.h"
#include "platform/platform.h"

namespace orvane::logger {

namespace {

// A waiting reader looks again this often.
constexpr uint32_t kWaitSliceMs = 1;
// A reader whose copy was overrun this many times in a row takes what it has.
constexpr int kCopyAttempts = 4;

}  // namespace

std::shared_ptr<SampleTap> SampleTap::Make(size_t capacity, uint32_t channels, int32_t sampleRate,
                                           uint32_t acquisition) {
    if (capacity == 0) return nullptr;
    const size_t words = (capacity + 3) / 4 + 2;
    std::unique_ptr<std::atomic<uint64_t>[]> ring(new (std::nothrow) std::atomic<uint64_t>[words]);
    if (!ring) return nullptr;
    SampleTap* tap = new (std::nothrow)
        SampleTap(std::move(ring), words, capacity, channels, sampleRate, acquisition);
    if (tap == nullptr) return nullptr;
    return std::shared_ptr<SampleTap>(tap);
}

SampleTap::SampleTap(std::unique_ptr<std::atomic<uint64_t>[]> ring, size_t words, size_t capacity,
                     uint32_t channels, int32_t sampleRate, uint32_t acquisition)
    : ring_(std::move(ring)),
      words_(words),
      capacity_(capacity),
      channels_(channels),
      sampleRate_(sampleRate),
      acquisition_(acquisition) {}

void SampleTap::Append(const uint8_t* bytes, uint32_t count, int64_t hostTimeNs) {
    const uint64_t end = written_ + count;
    // A receive larger than the ring leaves only its last `capacity_` samples in it.
    const uint32_t skip = count > capacity_ ? static_cast<uint32_t>(count - capacity_) : 0u;
    claimed_.store(end, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    uint64_t index = written_ + skip;
    const uint8_t* from = bytes + 2u * skip;
    std::atomic<uint64_t>* const ring = ring_.get();
    size_t slot = static_cast<size_t>((index / 4) % words_);
    if (skip > 0) std::memset(partial_, 0, sizeof partial_);  // the lanes below are not kept
    // A word begun by an earlier receive is completed first.
    const size_t lane = static_cast<size_t>(index % 4);
    if (lane != 0) {
        const size_t take = end - index < 4 - lane ? static_cast<size_t>(end - index) : 4 - lane;
        std::memcpy(partial_ + lane, from, 2 * take);
        uint64_t word;
        std::memcpy(&word, partial_, sizeof word);
        ring[slot].store(word, std::memory_order_relaxed);
        index += take;
        from += 2 * take;
        if (lane + take == 4) {
            std::memset(partial_, 0, sizeof partial_);
            if (++slot == words_) slot = 0;
        }
    }
    // Whole words, the bulk of every receive, in runs up to the ring's end.
    uint64_t whole = (end - index) / 4;
    while (whole > 0) {
        const size_t run = whole < words_ - slot ? static_cast<size_t>(whole) : words_ - slot;
        for (size_t k = 0; k < run; ++k) {
            uint64_t word;
            std::memcpy(&word, from + 8 * k, sizeof word);
            ring[slot + k].store(word, std::memory_order_relaxed);
        }
        from += 8 * run;
        index += 4 * run;
        whole -= run;
        slot += run;
        if (slot == words_) slot = 0;
    }
    // The lanes of a word that the next receive completes.
    if (index < end) {
        std::memset(partial_, 0, sizeof partial_);
        std::memcpy(partial_, from, 2 * static_cast<size_t>(end - index));
        uint64_t word;
        std::memcpy(&word, partial_, sizeof word);
        ring[slot].store(word, std::memory_order_relaxed);
    }
    written_ = end;
    const uint32_t v = version_.load(std::memory_order_relaxed);
    version_.store(v + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    newestIndex_.store(end, std::memory_order_relaxed);
    newestTimeNs_.store(hostTimeNs, std::memory_order_relaxed);
    version_.store(v + 2, std::memory_order_release);
}

void SampleTap::End() {
    ended_.store(true, std::memory_order_release);
}

SampleTap::Newest SampleTap::ReadNewest() const {
    for (;;) {
        const uint32_t before = version_.load(std::memory_order_acquire);
        if ((before & 1u) != 0) {
            std::this_thread::yield();  // the writer is between its two stores
            continue;
        }
        Newest newest{newestIndex_.load(std::memory_order_relaxed),
                      newestTimeNs_.load(std::memory_order_relaxed)};
        std::atomic_thread_fence(std::memory_order_acquire);
        if (version_.load(std::memory_order_relaxed) == before) return newest;
    }
}

void SampleTap::CopyOut(uint64_t first, uint32_t count, int16_t* out) const {
    uint64_t index = first;
    const uint64_t end = first + count;
    size_t slot = static_cast<size_t>((index / 4) % words_);
    while (index < end) {
        const size_t lane = static_cast<size_t>(index % 4);
        const size_t take = end - index < 4 - lane ? static_cast<size_t>(end - index) : 4 - lane;
        const uint64_t word = ring_[slot].load(std::memory_order_relaxed);
        uint16_t lanes[4];
        std::memcpy(lanes, &word, sizeof word);
        std::memcpy(out, lanes + lane, 2 * take);
        out += take;
        index += take;
        if (++slot == words_) slot = 0;
    }
}

uint32_t SampleTap::Read(uint64_t from, int16_t* out, uint32_t max, OrvaneTapRead* result) const {
    // The end is read before the ring: an ended acquisition's newest index is then final.
    const bool endedBefore = ended();
    Newest newest{};
    uint64_t first = from;
    uint32_t count = 0;
    for (int attempt = 0; attempt < kCopyAttempts; ++attempt) {
        newest = ReadNewest();
        const uint64_t oldest = newest.index > capacity_ ? newest.index - capacity_ : 0u;
        if (first < oldest) first = oldest;
        const uint64_t available = newest.index > first ? newest.index - first : 0u;
        count = available < max ? static_cast<uint32_t>(available) : max;
        if (count == 0) break;
        CopyOut(first, count, out);
        // Slots claimed by a later pass of the writer while they were copied may hold
        // newer samples: they are dropped from the front, and counted as skipped.
        std::atomic_thread_fence(std::memory_order_acquire);
        const uint64_t claimed = claimed_.load(std::memory_order_relaxed);
        const uint64_t intact = claimed > capacity_ ? claimed - capacity_ : 0u;
        if (first >= intact) break;
        const uint64_t lost = intact - first;
        if (lost < count) {
            const uint32_t kept = count - static_cast<uint32_t>(lost);
            std::memmove(out, out + lost, sizeof(int16_t) * kept);
            first = intact;
            count = kept;
            break;
        }
        first = intact;  // the whole copy was overrun: try again from where the ring is now
        count = 0;
    }
    if (result != nullptr) {
        result->firstIndex = first;
        result->skipped = first > from ? first - from : 0u;
        result->newestIndex = newest.index;
        result->newestHostTimeNs = newest.hostTimeNs;
        result->count = count;
        result->channels = channels_;
        result->sampleRate = sampleRate_;
        result->acquisition = acquisition_;
        result->capacity = capacity_ > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(capacity_);
        result->running = endedBefore ? 0 : 1;
    }
    return count;
}

int64_t HostTimeNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool SampleTap::WaitFor(uint64_t from, int32_t waitMs) const {
    HiResTimer waited;
    for (;;) {
        if (ReadNewest().index > from || ended()) return true;
        if (waited.ElapsedMs() >= static_cast<double>(waitMs)) return false;
        platform::SleepMs(kWaitSliceMs);
    }
}

}  // namespace orvane::logger
