// The host's clock as a run records it: UTC for people and other hosts, and the monotonic
// clock, which no adjustment of the wall clock moves, counted from the run's start, so
// that the samples of every module of a run lie on one timeline; and the markers set at
// the sample counts of the moment.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "tools/base/json.h"

namespace orvane::tools {

struct ClockReading {
    double utcSeconds = 0.0;        // since 1970-01-01 00:00 UTC
    double monotonicSeconds = 0.0;  // since the run's start, on the host's steady clock
    // {"host_time": seconds, "monotonic": seconds}
    Json ToJson() const;
    static ClockReading FromJson(const Json& json);
};

// The clock of one run: made at its start, read by every module of the run.
class RunClock {
public:
    RunClock();
    ClockReading Now() const;
    std::chrono::steady_clock::time_point origin() const { return origin_; }

private:
    std::chrono::steady_clock::time_point origin_;
};

// A marker as one module's files see it: its text, the module's count at the moment, and
// the moment.
struct ModuleMarker {
    std::string text;
    uint64_t samples = 0;
    ClockReading time;
    // {"text", "samples", "host_time", "monotonic"}
    Json ToJson() const;
};

}  // namespace orvane::tools
