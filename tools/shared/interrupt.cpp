/*
 * Turns an interrupt into a flag that callers poll, so the handler itself does no more than one
 * atomic store.
 */
#include "tools/shared/interrupt.h"

#include <atomic>

#include "platform/programs.h"
#include "tools/shared/commands.h"
#include "tools/shared/exit_codes.h"

namespace orvane::tools {

namespace {

std::atomic<bool> interrupted{false};

void OnInterruptSignal() {
    interrupted.store(true);
}

}  // namespace

void CatchInterrupts() {
    // Forgets an earlier interrupt, which would otherwise still read as a new one.
    interrupted.store(false);
    platform::OnInterrupt(OnInterruptSignal);
}

bool Interrupted() {
    return interrupted.load();
}

int ReportInterrupted(const std::string& during) {
    PrintError("interrupted while " + during);
    return kExitInterrupted;
}

}  // namespace orvane::tools
