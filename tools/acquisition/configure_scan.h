// The configure stage of a module's run: the scan's settings and the folder mode sent to the
// module and the library, the logger started, then the scan.
#pragma once

#include <string>

#include "tools/acquisition/module_session.h"
#include "tools/acquisition/stage_plan.h"

namespace orvane::tools {

// Configures the scan and the folder mode, starts the logger and then the scan. Returns
// kExitOk or the exit code after printing why not: a module that does not answer is
// unreachable, one that answers but refuses the settings refuses the start.
int StartLogging(const ModuleSession& session, const ConfigurePlan& plan,
                 const std::string& folder);
// The same in two steps, so that several modules are all configured, with their loggers
// started, before the first scan starts.
int ConfigureLogging(const ModuleSession& session, const ConfigurePlan& plan,
                     const std::string& folder);
void StartScan(const ModuleSession& session);

}  // namespace orvane::tools
