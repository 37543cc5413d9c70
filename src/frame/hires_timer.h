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
    // every copy of the entry and used only under the entry's call lock:
    // * outOfStep: a reply line may still be on its way that no command will take (a
    //   transaction ran out of time, or the module sent more lines than it was asked for);
    //   the connection is reopened before the next command is sent.
    // * liveSkt: the socket of the reopened connection where it could not be given the
    //   entry's own socket number (Windows), else -1: the entry's `skt` is the connection.
    // * connectTimeoutMs: the connect limit the connection was opened with, for its reopen
    //   (less than 0: the process-wide limit; 0 the system's own).
    // * lastSendMs, roundTripMs: when the last command was sent (NowMs), and how long the
    //   last few transactions took from send to reply, for the check before the next send.
    bool outOfStep;
    double lastSendMs;
    static constexpr int kRoundTrips = 8;
    double roundTripMs[kRoundTrips];
    int nextRoundTrip;
    int32_t liveSkt;
    int32_t connectTimeoutMs;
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
          outOfStep(false),
          lastSendMs(0.0),
          roundTripMs{},
          nextRoundTrip(0),
          liveSkt(-1),
          connectTimeoutMs(-1),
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
