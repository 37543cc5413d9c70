// The progress of a run as text: a live line redrawn in place on a terminal, a plain line
// for logs and pipes, and the rate over the last second.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>

namespace orvane::tools {

struct Progress {
    uint64_t samples = 0;  // received so far (packets in packet mode)
    double rate = 0.0;     // per second, over the last second
    double elapsedSeconds = 0.0;
    std::string currentFile;     // path relative to the output folder, or empty before the first
    uint64_t target = 0;         // 0: no target count
    double durationSeconds = 0;  // 0: no duration
    const char* unit = "samples";
};

// The fraction done, 0..1, toward the target or the duration, whichever is nearer; a
// negative value when there is neither.
double FractionDone(const Progress& progress);

// The live line, at most `columns` characters, without a line end: counts first, then a
// bar, then as much of the current file's name (without its folder) as fits.
std::string LiveLine(const Progress& progress, size_t columns = 79);

// A plain, complete line for output that is not a terminal.
std::string PlainLine(const Progress& progress);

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
