#include "tools/shared/interrupt.h"

#include <atomic>

#include "OrvaneLogger/orvane.h"
#include "platform/programs.h"

namespace orvane::tools {

namespace {

std::atomic<bool> interrupted{false};

void OnInterruptSignal() {
    interrupted.store(true);
    // A connect of the library that is waiting gives up at once.
    CancelConnect();
}

}  // namespace

void CatchInterrupts() {
    interrupted.store(false);
    platform::OnInterrupt(OnInterruptSignal);
}

bool Interrupted() {
    return interrupted.load();
}

}  // namespace orvane::tools
