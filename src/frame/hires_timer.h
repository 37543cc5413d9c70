// HiResTimer: a stopwatch on the high-resolution performance counter that reads in
// double-precision milliseconds. Connection entries hold theirs through Shared<> handles;
// the diagnostic log makes one per line for its text area.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/platform.h"

class HiResTimer {
public:
    char text[256];             // where the diagnostic log formats a time stamp
    double ticksPerMs;          // counter ticks per millisecond
    std::atomic<int64_t> mark;  // counter value at construction or at the last reset
    // The time base of a command connection also keeps the connection's book, shared by
    // every copy of the entry: how many reply lines the module still owes (transactions
    // that ran out of time without theirs), and since when it delivered nothing (NowMs).
    int owedReplies;
    double owedSinceMs;
    // A module that delivers nothing for this long while it owes a line has dropped it.
    static constexpr double kOutOfStepMs = 6000.0;
    // The last scan command sent on the connection: none yet, a start ("~01S"), or a stop
    // ("~01Z", or the reset "Q", which stops the scan too). Written before the command is
    // sent, read by StartLogger.
    enum class ScanCommand : int { kNone, kStart, kStop };
    std::atomic<ScanCommand> lastScanCommand;

    // Construction is also a reset. Without a performance counter the stopwatch counts
    // raw counter units (ticksPerMs 1.0); its readings then mean nothing to the owners.
    HiResTimer()
        : text{},
          ticksPerMs(1.0),
          mark(0),
          owedReplies(0),
          owedSinceMs(0.0),
          lastScanCommand(ScanCommand::kNone) {
        int64_t frequency = 0;
        if (orvane::platform::PerfFrequency(&frequency) && frequency > 0) {
            ticksPerMs = static_cast<double>(frequency) / 1000.0;
        }
        mark.store(orvane::platform::PerfCounter(), std::memory_order_relaxed);
    }
    HiResTimer(const HiResTimer&) = delete;
    HiResTimer& operator=(const HiResTimer&) = delete;

    // `mark` is written and read in one piece: a reading that races with a reset on
    // another thread measures from either the old or the new mark, never from a mixture.
    void Reset() { mark.store(orvane::platform::PerfCounter(), std::memory_order_relaxed); }

    double ElapsedMs() const {
        // The mark is read before the counter, so a reset on another thread in between
        // cannot make the reading negative.
        const int64_t start = mark.load(std::memory_order_relaxed);
        const int64_t delta = orvane::platform::PerfCounter() - start;
        return static_cast<double>(delta) / ticksPerMs;
    }

    // The counter in milliseconds; only differences between two readings mean anything.
    double NowMs() const {
        return static_cast<double>(orvane::platform::PerfCounter()) / ticksPerMs;
    }
};
