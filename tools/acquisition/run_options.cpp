/*
 * Reduces the ways to end a run, by scans, samples or seconds, to one count of scans, with 0 for
 * none.
 */
#include "tools/acquisition/run_options.h"

#include <algorithm>
#include <cmath>

namespace orvane::tools {

uint64_t RunOptions::ExplicitTargetScans() const {
    if (scans > 0) return scans;
    if (target == 0) return 0;
    return packetMode() ? target : target / static_cast<uint64_t>(channels);
}

uint64_t RunOptions::DurationScans() const {
    if (seconds <= 0 || packetMode()) return 0;
    const long long wanted = std::llround(seconds * static_cast<double>(rate));
    // At least 1, since a tiny duration rounded to 0 would mean no target.
    return wanted < 1 ? 1 : static_cast<uint64_t>(wanted);
}

uint64_t RunOptions::TargetScans() const {
    const uint64_t given = ExplicitTargetScans(), duration = DurationScans();
    // At most one is set here, so the sum is that one.
    if (given == 0 || duration == 0) return given + duration;
    return std::min(given, duration);
}

}  // namespace orvane::tools
