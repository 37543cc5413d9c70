// The run's live state for machines: /status as JSON (the fields of the run's metadata,
// with the live ones beside them) and /metrics in the Prometheus text format.
#pragma once

#include <string>

#include "tools/live/live_run.h"
#include "tools/live/run_files.h"

namespace orvane::tools::live {

// "waiting", "receiving", "quiet" (no samples for kQuietSeconds or more) or "ended".
const char* StateName(const RunSnapshot& snapshot);

// Seconds until the target or the duration, whichever comes first; negative when the run
// has neither, or has ended.
double SecondsLeft(const RunDescription& description, const RunSnapshot& snapshot);

std::string RenderStatusJson(const RunDescription& description, const RunSnapshot& snapshot,
                             const RunFiles& files);

std::string RenderMetrics(const RunDescription& description, const RunSnapshot& snapshot,
                          const RunFiles& files);

}  // namespace orvane::tools::live
