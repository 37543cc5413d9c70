// WriterHealth: how the writer thread keeps up with the disk, for the host to show: the
// slowest piece of disk work (a write, a flush, a file change) in the last minute,
// counting a piece that is still under way.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

namespace orvane::logger {

class WriterHealth {
public:
    using Clock = std::chrono::steady_clock;

    // Around each piece of disk work on the writer thread.
    void Began();
    void Ended();
    // The slowest piece of work in the last minute, in milliseconds.
    double SlowestLastMinuteMs() const;

private:
    static constexpr int kSeconds = 60;
    mutable std::mutex mutex_;
    const Clock::time_point origin_ = Clock::now();
    bool busy_ = false;
    Clock::time_point began_{};
    // The slowest work that ended in each second (by second number modulo kSeconds), and
    // the second number + 1 it belongs to (0: never used).
    double slowestMs_[kSeconds] = {};
    uint64_t secondPlusOne_[kSeconds] = {};
};

}  // namespace orvane::logger
