// orvane-log run: connect to a module (or several), configure the scan, log into a folder
// until the target, the duration or Ctrl-C, then summarise the files.
#pragma once

#include <any>

#include "tools/acquisition/run_options.h"
#include "tools/cli/subcommand.h"

namespace orvane::tools {

// The run's options, with the arguments the tool was started with (for the run's metadata).
void AddRunOptions(CLI::App* command, std::any* options, const Arguments& arguments);

int RunLogging(const RunOptions& options);

}  // namespace orvane::tools
