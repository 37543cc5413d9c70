// The time of each scan of a run, in seconds from one origin on the host's clock. With the
// run's timeline (pairs of the count received and the host's monotonic time, about one a
// second) a scan's time is when the host had received its last sample, interpolated between
// the pairs around it; the origin is the monotonic clock's 0 (the start of the run, the same
// for every module of a run of several modules), placed in UTC by the run's one offset from
// the monotonic clock to UTC. Without a timeline, scan number over rate, from the first
// sample's time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/records/run_metadata.h"

namespace orvane::tools {

class ScanTimes {
public:
    // UTC minus monotonic, the median over every pair of the runs: one offset for all their
    // modules, so that their times differ only as the monotonic clock says. False when
    // none has a pair.
    static bool ClockOffset(const std::vector<const RunMetadata*>& runs, double* offset);

    // From the timeline, at `offset` (ClockOffset). False when it has no pair.
    bool FromTimeline(const std::vector<TimelinePoint>& timeline, double offset);
    // Scan number over `rate`, from `originUnix` (seconds since 1970 UTC).
    void FromRate(double rate, double originUnix);

    // Seconds from the origin of the scan of `channels` samples at stream position
    // `position`.
    double ScanTime(uint64_t position, int channels) const;
    // The origin, seconds since 1970 UTC; and how the times were found, for the reader.
    double originUnix() const { return originUnix_; }
    const std::string& source() const { return source_; }

private:
    std::vector<double> counts_, seconds_;  // the pairs, counts rising
    double rate_ = 0.0;
    double originUnix_ = 0.0;
    std::string source_;
};

}  // namespace orvane::tools
