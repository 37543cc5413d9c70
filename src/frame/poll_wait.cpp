// The process-wide wait of the acquisition threads' readiness poll.
#include "frame/poll_wait.h"

#include <atomic>
#include <cstdio>

#include "OrvaneLogger/orvane.h"
#include "frame/last_error.h"
#include "frame/setting_variable.h"

namespace orvane {

namespace {

// Read by every acquisition thread at every pass, so relaxed: a new value only has to be
// seen soon, and nothing else depends on it.
std::atomic<int32_t> pollWaitMs{0};

}  // namespace

int32_t DataPollWaitMs() {
    return pollWaitMs.load(std::memory_order_relaxed);
}

bool SetDataPollWaitMs(int32_t milliseconds) {
    if (milliseconds < 0 || milliseconds > kMaxDataPollWaitMs) return false;
    pollWaitMs.store(milliseconds, std::memory_order_relaxed);
    return true;
}

void LoadDataPollWait() {
    int32_t milliseconds = 0;
    char what[64];
    std::snprintf(what, sizeof what, "a wait of 0 to %d ms", static_cast<int>(kMaxDataPollWaitMs));
    if (!ReadSettingVariable(kDataPollWaitVariable, kMaxDataPollWaitMs, what, &milliseconds))
        milliseconds = 0;
    pollWaitMs.store(milliseconds, std::memory_order_relaxed);
}

}  // namespace orvane

int32_t SetDataPollWait(int32_t milliseconds) {
    const int32_t before = orvane::DataPollWaitMs();
    if (orvane::SetDataPollWaitMs(milliseconds)) return before;
    orvane::RecordFailure(ORVANE_ERROR_ARGUMENT, "poll wait of %ld ms is outside 0 to %ld ms",
                          static_cast<long>(milliseconds),
                          static_cast<long>(orvane::kMaxDataPollWaitMs));
    return -1;
}
