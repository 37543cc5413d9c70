#include "tools/shared/interrupt.h"

#include <atomic>

#include "platform/programs.h"

namespace orvane::tools {

namespace {

std::atomic<bool> interrupted{false};

void OnInterruptSignal() {
    interrupted.store(true);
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
