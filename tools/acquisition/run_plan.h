// Which modules a run records, each with its own settings: from the command line (one
// --address or several, or --modules N simulated modules), or from a run file in JSON,
// which is also the body that the service's API takes to start a run.
#pragma once

#include <string>
#include <vector>

#include "tools/acquisition/run_options.h"
#include "tools/base/json.h"

namespace orvane::tools {

struct ModulePlan {
    std::string name;    // names the module's folder and its row in the summary
    RunOptions options;  // the module's address, ports and scan; the run's ends and files
};

struct RunPlan {
    RunOptions run;  // the run-wide settings (folder, ends, files) and the defaults
    std::vector<ModulePlan> modules;
};

// The modules that the command line names. False, with the message, when it names them
// badly (a run file that cannot be read or is not valid, a name given twice).
bool PlanFromCommandLine(const RunOptions& options, RunPlan* plan, std::string* error);

// A run from a run file's JSON object: the run-wide settings, the module settings as
// defaults, and "modules", a list of objects that give each module's "address" (and its
// own settings, and a "name"). Unset fields come from `base`. False, with a message that
// names the field ("modules[1].rate: ..."), when the object is not a valid run.
bool PlanFromJson(const Json& json, const RunOptions& base, RunPlan* plan, std::string* error);

// The addresses of `count` simulated modules from `first` upward ("127.0.0.1",
// "127.0.0.2", ...); false when they would leave 127.0.0.0/8.
bool ConsecutiveLoopbackAddresses(const std::string& first, int count,
                                  std::vector<std::string>* addresses, std::string* error);

}  // namespace orvane::tools
