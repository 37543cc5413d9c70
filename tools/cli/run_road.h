// The run of one module, stage by stage (connect, configure, log and watch, end, report),
// each taking its part of the run's plan and handing on its result.
#pragma once

#include "tools/acquisition/run_options.h"

namespace orvane::tools {

// The run as the options ask; the process's exit code.
int LogOneModule(const RunOptions& options);

}  // namespace orvane::tools
