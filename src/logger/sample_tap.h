// SampleTap: the newest samples of one acquisition, kept in a ring in memory for programs
// that want them live, without a disk in between.
//
// One writer, the acquisition thread, appends every receive; any number of readers copy
// out what they have not seen yet. Readers never hold up the writer: the ring takes no
// lock. The ring's slots are atomic 64-bit words of four samples each (so that a receive
// is copied at about the speed of a plain copy), and two counters bracket the writer's
// stores in the way of a sequence lock:
//
//   * `claimed_`, raised before the writer stores into the slots of a receive: a reader
//     that copied slots and then finds them claimed by a later pass around the ring drops
//     them, since they may hold newer samples than the indices it gave them;
//   * the newest index and host time, published after the stores under a version counter,
//     so a reader sees the two of one receive together and every slot below that index.
//
// So a reader that falls behind by more than the ring loses the oldest samples, is told
// exactly how many, and every sample it is given is the one at its index.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "OrvaneLogger/orvane.h"

namespace orvane::logger {

class SampleTap {
public:
    // The ring of the given number of samples for an acquisition of `channels` channels at
    // `sampleRate` scans a second; none when there is no memory for it.
    static std::shared_ptr<SampleTap> Make(size_t capacity, uint32_t channels, int32_t sampleRate,
                                           uint32_t acquisition);

    SampleTap(const SampleTap&) = delete;
    SampleTap& operator=(const SampleTap&) = delete;

    // Acquisition thread only: the `count` 16-bit samples at `bytes` (as the module sent
    // them) are the acquisition's next ones; they arrived at `hostTimeNs`.
    void Append(const uint8_t* bytes, uint32_t count, int64_t hostTimeNs);
    // The acquisition has ended: no sample will follow.
    void End();

    // Copies up to `max` samples from index `from` on (or from the oldest the ring still
    // holds, if that is later) into `out` and describes the read in `result`. Returns the
    // number of samples copied.
    uint32_t Read(uint64_t from, int16_t* out, uint32_t max, OrvaneTapRead* result) const;

    // Waits up to `waitMs` for a sample at index `from` or later, or for the end of the
    // acquisition. True when either came.
    bool WaitFor(uint64_t from, int32_t waitMs) const;

    size_t capacity() const { return capacity_; }
    bool ended() const { return ended_.load(std::memory_order_acquire); }

private:
    SampleTap(std::unique_ptr<std::atomic<uint64_t>[]> ring, size_t words, size_t capacity,
              uint32_t channels, int32_t sampleRate, uint32_t acquisition);

    struct Newest {
        uint64_t index;  // one past the newest sample
        int64_t hostTimeNs;
    };
    Newest ReadNewest() const;
    void CopyOut(uint64_t first, uint32_t count, int16_t* out) const;

    // Sample i lies in word (i / 4) % words_, lane i % 4 (the lanes in memory order). There
    // are two words more than `capacity_` needs: storing a word also stores its lanes past
    // the newest sample, and those must only ever hold samples no reader may be given.
    const std::unique_ptr<std::atomic<uint64_t>[]> ring_;
    const size_t words_;
    const size_t capacity_;
    const uint32_t channels_;
    const int32_t sampleRate_;
    const uint32_t acquisition_;

    uint64_t written_ = 0;      // the writer's own count of samples appended
    uint16_t partial_[4] = {};  // the writer's copy of the word that holds sample written_
    std::atomic<uint64_t> claimed_{0};
    std::atomic<uint32_t> version_{0};  // odd while the newest index and time change
    std::atomic<uint64_t> newestIndex_{0};
    std::atomic<int64_t> newestTimeNs_{0};
    std::atomic<bool> ended_{false};
};

// Ends the ring when it goes out of scope: the acquisition thread's last step.
class TapEnd {
public:
    explicit TapEnd(SampleTap* tap) : tap_(tap) {}
    ~TapEnd() {
        if (tap_ != nullptr) tap_->End();
    }
    TapEnd(const TapEnd&) = delete;
    TapEnd& operator=(const TapEnd&) = delete;

private:
    SampleTap* tap_;
};

// The host clock as the ring records it: nanoseconds since 1970-01-01 UTC.
int64_t HostTimeNs();

}  // namespace orvane::logger
