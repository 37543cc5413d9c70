// The run's live state for machines: /status as JSON (the run's metadata and the fields of
// its JSON summary, live, with the state beside them) and /metrics in the Prometheus text
// format.
#pragma once

#include <string>

#include "tools/acquisition/run_state.h"
#include "tools/base/json.h"
#include "tools/views/run_description.h"
#include "tools/views/run_files.h"

namespace orvane::tools::live {

// `summary`: the run's summary as --json prints it, once the run has ended (nullptr
// before), whose counts are those of the files and which holds the check; `endTime`: when
// the view first saw the run ended, for the time until then.
std::string RenderStatusJson(const RunDescription& description, const RunState& state,
                             const RunFiles& files, const Json* summary,
                             const std::string& endTime);

// The times, in seconds since the Unix epoch, that the metrics tell.
struct MetricTimes {
    double now = 0;       // of this scrape
    double runStart = 0;  // when logging began
};

std::string RenderMetrics(const RunDescription& description, const RunState& state,
                          const RunFiles& files, const MetricTimes& times);

// The scans (packets) per second over the whole run: from the first sample to the last,
// or to now while it goes on; 0 before the first sample.
double RunAverageRate(const RunState& state, const Json* summary);

}  // namespace orvane::tools::live
