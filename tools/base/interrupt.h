// Ctrl-C, SIGTERM, SIGHUP and a closed output pipe as a flag that the tool's loops look at:
// a run stops through the library when it is set, so every file is closed and the summary
// still printed (where its reader is still there). It also cancels a connect of the library
// that is waiting (CancelConnect), so that Ctrl-C never waits for a connect time limit.
#pragma once

#include <string>

namespace orvane::tools {

// Installs the handler and clears the flag. The first call must come before the tool
// starts any thread (see platform::OnInterrupt).
void CatchInterrupts();
bool Interrupted();

// Waits `seconds`, or less when interrupted; a Ctrl-C from before is forgotten first (the
// one that ended a run is not one that ends this wait).
void WaitUnlessInterrupted(double seconds);

// "orvane-log: interrupted while <during>" on standard error; returns kExitInterrupted.
int ReportInterrupted(const std::string& during);

}  // namespace orvane::tools
