/*
 * An atomic flag joins the interrupt handler, which sets it, to the loops that poll it.
 */
#include "tools/base/interrupt.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "OrvaneLogger/orvane.h"
#include "platform/programs.h"
#include "tools/base/exit_codes.h"
#include "tools/base/messages.h"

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

void WaitUnlessInterrupted(double seconds) {
    // Returns before the flag is cleared, so an earlier interrupt is still seen after a wait of
    // zero.
    if (seconds <= 0) return;
    CatchInterrupts();
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end && !Interrupted()) {
        // Sleeps in short steps, so that an interrupt ends the wait within about 50 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

int ReportInterrupted(const std::string& during) {
    PrintError("interrupted while " + during);
    return kExitInterrupted;
}

}  // namespace orvane::tools
