/*
 * Turns a RunState into text, and a growing count into a rate. LiveLine and PlainLine share the
 * small helpers above them; a warning, loss, queue or file name with nothing to say comes back as
 * an empty string and its part is left out. A negative runway, fraction or time left means unknown
 * and is skipped too. LiveLine drops parts until the line fits its width, PlainLine keeps them
 * all. The text functions hold no state; RateMeter keeps its recent points between calls and needs
 * them in order of time.
 */
#include "tools/acquisition/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "tools/base/plural.h"

namespace orvane::tools {

namespace {

// The format must take exactly one double. Text beyond 63 characters is cut by snprintf and does
// not overrun the buffer.
std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Count(const RunState& state) {
    return Counted(state.scans, state.packetMode ? "packet" : "scan");
}

std::string Rate(const RunState& state) {
    return Format("%.0f ", state.rate) + state.Unit() + "/s";
}

// "42 s", "3:07", "1:02:03".
std::string Clock(double seconds) {
    // Rounded before the form is chosen, so 59.6 gives "1:00" and not "60 s". The value must not
    // be negative, as it is cast to unsigned; callers test for that first.
    const uint64_t whole = static_cast<uint64_t>(std::llround(seconds));
    char text[48];
    if (whole < 60) {
        std::snprintf(text, sizeof text, "%llu s", static_cast<unsigned long long>(whole));
    } else if (whole < 3600) {
        std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(whole / 60),
                      static_cast<unsigned long long>(whole % 60));
    } else {
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu",
                      static_cast<unsigned long long>(whole / 3600),
                      static_cast<unsigned long long>(whole / 60 % 60),
                      static_cast<unsigned long long>(whole % 60));
    }
    return text;
}

// Said while no data comes: before the first sample, and when samples stopped coming; and
// when the disk will be full soon.
std::string Warning(const RunState& state) {
    // Tested first, so a disk about to fill outranks missing data. A runway of -1 means it could
    // not be worked out and gives no warning.
    if (state.runwaySeconds >= 0 && state.runwaySeconds < RunState::kRunwayWarningSeconds &&
        state.phase != RunPhase::kEnded) {
        return "DISK FULL IN " + Clock(state.runwaySeconds);
    }
    if (state.phase == RunPhase::kStalled) {
        return "NO DATA for " + Format("%.1f s", state.secondsWithoutData);
    }
    if (state.phase == RunPhase::kWaiting) {
        return "waiting for data " + Format("%.1f s", state.secondsWithoutData);
    }
    return "";
}

// Once measured: the samples (packets) the module lost; "" when none or not measured.
std::string Loss(const RunState& state) {
    if (!state.lossMeasured || state.samplesLost == 0) return "";
    return "LOST " + std::to_string(state.samplesLost) +
           (state.packetMode ? " packets" : " samples");
}

// The writer's queue once it holds a tenth of its size or more: the disk lags.
std::string QueueFill(const RunState& state) {
    // A size of 0 means there is no queue to measure, and also keeps the division below from
    // dividing by zero. With a size of 1000, 99 queued bytes show nothing and 100 show "write
    // queue 10%".
    if (state.queueBytes == 0 || state.queuedBytes * 10 < state.queueBytes) return "";
    return Format("write queue %.0f%%", 100.0 * static_cast<double>(state.queuedBytes) /
                                            static_cast<double>(state.queueBytes));
}

std::string Bar(double fraction) {
    constexpr int kWidth = 10;
    // Needs a fraction from 0 to 1, or the two string lengths go wrong. The 1e-9 makes up for
    // binary rounding: 0.29 * 100 comes out just under 29 and would be cut to 28. 0.29 fills two
    // of the ten places.
    int filled = static_cast<int>(fraction * kWidth + 1e-9);
    char percent[16];
    std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(fraction * 100 + 1e-9));
    return "[" + std::string(filled, '#') + std::string(kWidth - filled, '-') + "] " + percent;
}

std::string FileName(const RunState& state) {
    if (state.files.empty()) return "";
    const std::string& path = state.files.back();
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
    // name.
    return path.substr(path.find_last_of('/') + 1);
}

}  // namespace

std::string LiveLine(const RunState& state, size_t columns) {
    // The parts in the order shown, each with its rank: the lowest rank goes first when the
    // line is too long.
    struct Part {
        std::string text;
        int rank;
    };
    std::vector<Part> parts;
    const std::string warning = Warning(state);
    if (!warning.empty()) parts.push_back({warning, 9});
    parts.push_back({Count(state), 8});
    parts.push_back({Rate(state), 6});
    parts.push_back({Format("%.1f s", state.elapsedSeconds), 4});
    const double left = state.SecondsLeft();
    if (left >= 0) parts.push_back({Clock(left) + " left", 7});
    const double fraction = state.FractionDone();
    if (fraction >= 0) parts.push_back({Bar(fraction), 3});
    const std::string loss = Loss(state);
    if (!loss.empty()) parts.push_back({loss, 9});
    const std::string queue = QueueFill(state);
    if (!queue.empty()) parts.push_back({queue, 2});
    const std::string file = FileName(state);
    if (!file.empty()) parts.push_back({file, 1});

    // Captures the parts by reference, so each call joins what is left after the erasures below.
    auto join = [&] {
        std::string line;
        for (const Part& part : parts) line += (line.empty() ? "" : "  ") + part.text;
        return line;
    };
    std::string line = join();
    // The file name goes first, then the queue, the bar, the elapsed time, the rate, the time left
    // and the count. The last part is never erased; it is cut to the width instead.
    while (line.size() > columns && parts.size() > 1) {
        auto lowest =
            std::min_element(parts.begin(), parts.end(),
                             [](const Part& a, const Part& b) { return a.rank < b.rank; });
        parts.erase(lowest);
        line = join();
    }
    if (line.size() > columns) line.resize(columns);
    return line;
}

std::string PlainLine(const RunState& state) {
    std::string line = "progress: " + Count(state);
    if (!state.packetMode) line += " (" + std::to_string(state.samples) + " samples)";
    line += ", " + Rate(state) + ", " + Format("%.1f s", state.elapsedSeconds);
    const double fraction = state.FractionDone();
    // Rounded down, because %.0f alone would show 99.6 as "100% done" before the run is complete.
    if (fraction >= 0) line += Format(", %.0f%% done", std::floor(fraction * 100 + 1e-9));
    const double left = state.SecondsLeft();
    if (left >= 0) line += ", " + Clock(left) + " left";
    const std::string warning = Warning(state);
    if (!warning.empty()) line += ", " + warning;
    const std::string queue = QueueFill(state);
    if (!queue.empty()) line += ", " + queue;
    // Unlike in the live line, a measured loss of 0 is written here, so a log shows that it was
    // measured.
    if (state.phase == RunPhase::kEnded && state.lossMeasured) {
        line += ", " + std::to_string(state.samplesLost) + " lost";
    }
    if (!state.files.empty()) line += ", file " + state.files.back();
    return line;
}

double RateMeter::Update(double seconds, uint64_t count) {
    points_.emplace_back(seconds, count);
    // Keep one point at or before the window's start, so the window is always full.
    while (points_.size() > 2 && points_[1].first <= seconds - window_) points_.pop_front();
    const auto& first = points_.front();
    double span = seconds - first.first;
    // The first call has a single point and so no span. A count that went down would wrap in the
    // unsigned subtraction, so it gives 0 as well.
    if (span <= 0.0 || count < first.second) return 0.0;
    return static_cast<double>(count - first.second) / span;
}

}  // namespace orvane::tools
