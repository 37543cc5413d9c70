// The run command's live view (--serve): it listens once the module is connected, before
// anything is sent to it, so that an address that cannot be served stops the run early, and
// answers once logging began.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "tools/live/live_view.h"
#include "tools/run_options.h"
#include "tools/run_state.h"

namespace orvane::tools {

// Empty when --serve and --serve-token can be served (or are not given), else the message.
std::string RunLiveViewProblem(const RunOptions& options);

// Listens as the options ask, into `view`, and prints where (nothing without --serve).
// Returns kExitOk, or the exit code after printing why not.
int OpenRunLiveView(const RunOptions& options, const LiveRun& live,
                    std::unique_ptr<live::LiveView>* view);

// Keeps the view up for --serve-linger seconds, or until Ctrl-C.
void LingerLiveView(const RunOptions& options, const live::LiveView* view);

}  // namespace orvane::tools
