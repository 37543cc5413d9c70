// A run of the service as its folder tells it: for a run the service no longer holds in
// memory (ended and forgotten, or left by the process before). The answer has the shape
// of a run held in memory (state, folder, metadata, times, modules, markers, exit code),
// with the state "ended", or "interrupted" for a run whose process died while it logged
// (its metadata has no end time): its files hold what it logged until then.
#pragma once

#include <string>

#include "tools/base/json.h"

namespace orvane::tools {

// The status of the run in `folder` (absolute); false when the folder holds no metadata
// of a run of several modules that can be read.
bool StoredRunStatus(const std::string& folder, Json* status);

}  // namespace orvane::tools
