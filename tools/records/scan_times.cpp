#include "tools/records/scan_times.h"

#include <algorithm>

namespace orvane::tools {

bool ScanTimes::ClockOffset(const std::vector<const RunMetadata*>& runs, double* offset) {
    std::vector<double> offsets;
    for (const RunMetadata* run : runs) {
        for (const TimelinePoint& p : run->timeline) offsets.push_back(p.hostTime - p.monotonic);
    }
    if (offsets.empty()) return false;
    std::sort(offsets.begin(), offsets.end());
    *offset = offsets[offsets.size() / 2];
    return true;
}

bool ScanTimes::FromTimeline(const std::vector<TimelinePoint>& timeline, double offset) {
    counts_.clear();
    seconds_.clear();
    for (const TimelinePoint& point : timeline) {
        const double count = static_cast<double>(point.samples);
        // A count that stood still keeps the last time it was seen at: when more began to
        // arrive. A count that fell (a pair out of order) is left out.
        if (!counts_.empty() && count == counts_.back()) {
            seconds_.back() = point.monotonic;
        } else if (counts_.empty() || count > counts_.back()) {
            counts_.push_back(count);
            seconds_.push_back(point.monotonic);
        }
    }
    rate_ = 0.0;
    originUnix_ = offset;
    source_ =
        "the host's timeline: when the scan's last sample had arrived, interpolated between the "
        "run's pairs of count and time";
    return !counts_.empty();
}

void ScanTimes::FromRate(double rate, double originUnix) {
    counts_.clear();
    seconds_.clear();
    rate_ = rate;
    originUnix_ = originUnix;
    source_ = "scan number / rate, from the first sample (the run recorded no timeline)";
}

double ScanTimes::ScanTime(uint64_t position, int channels) const {
    if (counts_.empty()) {
        // The scan's number: whole scans before it, on purpose a whole number.
        const uint64_t number = position / static_cast<uint64_t>(channels);
        const double scan = static_cast<double>(number);
        return rate_ > 0 ? scan / rate_ : scan;
    }
    // When the count passed the scan's last sample; before the first pair or after the
    // last, the time of that pair.
    const double end = static_cast<double>(position + static_cast<uint64_t>(channels));
    if (end <= counts_.front()) return seconds_.front();
    if (end >= counts_.back()) return seconds_.back();
    const size_t after = static_cast<size_t>(std::upper_bound(counts_.begin(), counts_.end(), end) -
                                             counts_.begin());
    const double x0 = counts_[after - 1], x1 = counts_[after];
    const double y0 = seconds_[after - 1], y1 = seconds_[after];
    const double slope = (y1 - y0) / (x1 - x0);
    return slope * (end - x0) + y0;
}

}  // namespace orvane::tools
