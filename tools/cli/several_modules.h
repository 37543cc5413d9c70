// orvane-log run with several modules (a run file, several --address, --modules N).
#pragma once

#include "tools/acquisition/run_plan.h"

namespace orvane::tools {

int RunSeveralModules(const RunPlan& plan);

}  // namespace orvane::tools
