// The run command's live view (--serve): started once the module is connected, before
// anything is sent to it, so that an address that cannot be served stops the run early.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "tools/command_line.h"
#include "tools/live/live_view.h"
#include "tools/module_session.h"

namespace orvane::tools {

// Empty when --serve and --serve-token can be served (or are not given), else the message.
std::string RunLiveViewProblem(const RunOptions& options);

// Starts the view the options ask for into `view` and prints where it is (nothing without
// --serve). Returns kExitOk, or the exit code after printing why not.
int StartRunLiveView(const RunOptions& options, const ModuleSession& session,
                     const std::string& folder, const std::string& tag,
                     const std::set<std::string>& before, std::unique_ptr<live::LiveView>* view);

// Keeps the view up for --serve-linger seconds, or until `stop` says so.
void LingerLiveView(const RunOptions& options, const live::LiveView* view, bool (*stop)());

}  // namespace orvane::tools
