// The run's live state for machines: /status as JSON (the run's metadata and the fields of
// its JSON summary, live, with the state beside them) and /metrics in the Prometheus text
// format.
#pragma once

#include <string>

#include "tools/live/run_description.h"
#include "tools/live/run_files.h"
#include "tools/run/run_state.h"

namespace orvane::tools::live {

// `final`: the run's metadata as it was written at the end (nullptr before), whose counts
// are those of the files; `endTime`: when the view first saw the run ended, for the time
// until then.
std::string RenderStatusJson(const RunDescription& description, const RunState& state,
                             const RunFiles& files, const RunMetadata* final,
                             const std::string& endTime);

std::string RenderMetrics(const RunDescription& description, const RunState& state,
                          const RunFiles& files);

}  // namespace orvane::tools::live
