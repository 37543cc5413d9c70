/*
 * Turns the counts and clocks of a RunState into a phase word, a fraction done and a time left,
 * with -1 for unknown.
 */
#include "tools/acquisition/run_state.h"

#include <algorithm>

namespace orvane::tools {

const char* PhaseName(RunPhase phase) {
    switch (phase) {
        case RunPhase::kConnecting:
            return "connecting";
        case RunPhase::kWaiting:
            return "waiting";
        case RunPhase::kReceiving:
            return "receiving";
        case RunPhase::kStalled:
            return "stalled";
        case RunPhase::kEnded:
            return "ended";
    }
    return "";
}

// The larger fraction wins: 500 of 1000 scans and 9 of 10 s give 0.9. Scans past the target still
// give 1.
double RunState::FractionDone() const {
    double fraction = -1.0;
    if (targetScans > 0) {
        fraction = static_cast<double>(scans) / static_cast<double>(targetScans);
    }
    if (durationSeconds > 0 && sinceFirstSample >= 0) {
        fraction = std::max(fraction, sinceFirstSample / durationSeconds);
    } else if (durationSeconds > 0) {
        // A duration whose clock has not started counts as 0 done, not as unknown.
        fraction = std::max(fraction, 0.0);
    }
    return fraction < 0 ? -1.0 : std::min(fraction, 1.0);
}

double RunState::SecondsLeft() const {
    double left = -1.0;
    if (targetScans > 0 && rate > 0) {
        left = targetScans > scans ? static_cast<double>(targetScans - scans) / rate : 0.0;
    }
    // The sooner end wins: 600 scans left at 100/s and 4 s on the clock give 4.
    if (durationSeconds > 0 && sinceFirstSample >= 0) {
        const double byClock = std::max(0.0, durationSeconds - sinceFirstSample);
        left = left < 0 ? byClock : std::min(left, byClock);
    }
    return left;
}

}  // namespace orvane::tools
