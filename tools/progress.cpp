/*
 * Formats a Progress for two kinds of output and measures the rate. Both lines get their
 * percentage from FractionDone and leave it out when that is negative. RateMeter stands apart: it
 * turns successive counts into a rate.
 */
#include "tools/progress.h"

#include <algorithm>
#include <cstdio>

namespace orvane::tools {

// Takes the larger of the two fractions: 250 of 1000 samples and 5 of 10 seconds give 0.5. A run
// past its goal stays at 1.
double FractionDone(const Progress& progress) {
    double fraction = -1.0;
    if (progress.target > 0) {
        fraction = static_cast<double>(progress.samples) / static_cast<double>(progress.target);
    }
    if (progress.durationSeconds > 0) {
        fraction = std::max(fraction, progress.elapsedSeconds / progress.durationSeconds);
    }
    return fraction < 0 ? -1.0 : std::min(fraction, 1.0);
}

namespace {

std::string Counts(const Progress& progress) {
    char text[128];
    std::snprintf(text, sizeof text, "%llu %s  %.0f/s  %.1f s",
                  static_cast<unsigned long long>(progress.samples), progress.unit, progress.rate,
                  progress.elapsedSeconds);
    return text;
}

// The fraction must lie in 0..1, as FractionDone gives it; above 1 the count of dashes would turn
// negative.
std::string Bar(double fraction) {
    constexpr int kWidth = 10;
    int filled = static_cast<int>(fraction * kWidth + 1e-9);
    char percent[16];
    // The tiny addition makes up for binary rounding before the cut to a whole number: 0.29 * 100
    // comes out just under 29 and would otherwise show as 28%.
    std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(fraction * 100 + 1e-9));
    return "[" + std::string(filled, '#') + std::string(kWidth - filled, '-') + "] " + percent;
}

}  // namespace

std::string LiveLine(const Progress& progress, size_t columns) {
    std::string line = Counts(progress);
    double fraction = FractionDone(progress);
    if (fraction >= 0) line += "  " + Bar(fraction);
    // The 2 is the gap before the name. The test also keeps the unsigned subtraction for `room`
    // from wrapping.
    if (!progress.currentFile.empty() && line.size() + 2 < columns) {
        // The file's own name, without its sub-folder; its end (the time) tells files apart,
        // so it is cut from the front when space is short.
        std::string file = progress.currentFile.substr(progress.currentFile.find_last_of('/') + 1);
        size_t room = columns - line.size() - 2;
        // With room for 10, a 20-character name becomes "..." and its last 7 characters. With room
        // for 3 or fewer, nothing of the name would be left, so it is dropped.
        if (file.size() > room)
            file = room > 3 ? "..." + file.substr(file.size() - (room - 3)) : "";
        if (!file.empty()) line += "  " + file;
    }
    // Only counts and bar can still be too long here; a longer line could wrap and spoil the
    // redraw in place.
    if (line.size() > columns) line.resize(columns);
    return line;
}

std::string PlainLine(const Progress& progress) {
    char text[160];
    std::snprintf(text, sizeof text, "progress: %llu %s, %.0f %s/s, %.1f s",
                  static_cast<unsigned long long>(progress.samples), progress.unit, progress.rate,
                  progress.unit, progress.elapsedSeconds);
    std::string line = text;
    double fraction = FractionDone(progress);
    if (fraction >= 0) {
        std::snprintf(text, sizeof text, ", %d%% done", static_cast<int>(fraction * 100 + 1e-9));
        line += text;
    }
    if (!progress.currentFile.empty()) line += ", file " + progress.currentFile;
    return line;
}

double RateMeter::Update(double seconds, uint64_t count) {
    points_.emplace_back(seconds, count);
    // Keep one point at or before the window's start, so the window is always full.
    while (points_.size() > 2 && points_[1].first <= seconds - window_) points_.pop_front();
    const auto& first = points_.front();
    double span = seconds - first.first;
    // The first call has only its own point, so no span. A count below the oldest one gives 0,
    // since the unsigned difference would wrap to a huge number.
    if (span <= 0.0 || count < first.second) return 0.0;
    return static_cast<double>(count - first.second) / span;
}

}  // namespace orvane::tools
