// The service's /metrics: the runs by state, and for each module of each run it lists the
// families a run's live view has for its module (counts, loss, stall, last sample, write
// queue, disk), labelled with the run's id and the module's name.
#pragma once

#include <string>
#include <vector>

#include "tools/base/json.h"

namespace orvane::tools {

// From the runs' statuses (LabRun::Status) and how many of them are running.
std::string RenderServiceMetrics(const std::vector<Json>& statuses, int running);

}  // namespace orvane::tools
