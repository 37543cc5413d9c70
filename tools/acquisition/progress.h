// The progress of a run as text: a live line redrawn in place on a terminal, fitted to its
// width, a plain line for logs and pipes, and the rate over the last second.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>

#include "tools/acquisition/run_state.h"

namespace orvane::tools {

// The live line, at most `columns` characters, without a line end. In order: a warning
// while no data comes, the count, the rate, the time, the time left, a bar, and the current
// file's name (without its folder); what does not fit is left out from the least needed.
std::string LiveLine(const RunState& state, size_t columns);

// A plain, complete line for output that is not a terminal.
std::string PlainLine(const RunState& state);

// The rate over a sliding window of the last `windowSeconds`.
class RateMeter {
public:
    explicit RateMeter(double windowSeconds = 1.0) : window_(windowSeconds) {}
    // Records the count at a time and returns the rate over the window.
    double Update(double seconds, uint64_t count);

private:
    double window_;
    std::deque<std::pair<double, uint64_t>> points_;
};

}  // namespace orvane::tools
