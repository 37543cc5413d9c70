// The process-wide wait of the acquisition threads' readiness poll.
#include "frame/poll_wait.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "OrvaneLogger/orvane.h"
#include "frame/last_error.h"
#include "frame/log.h"

namespace orvane {

namespace {

// Read by every acquisition thread at every pass, so relaxed: a new value only has to be
// seen soon, and nothing else depends on it.
std::atomic<int32_t> pollWaitMs{0};

// Plain decimal digits only, no sign, no blanks; false for anything else or out of range.
bool ParseWait(const std::string& text, int32_t* milliseconds) {
    if (text.empty() || text.size() > 4) return false;
    int32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value > kMaxDataPollWaitMs) return false;
    *milliseconds = value;
    return true;
}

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
    pollWaitMs.store(0, std::memory_order_relaxed);
    const char* value = std::getenv(kDataPollWaitVariable);
    if (value == nullptr || value[0] == '\0') return;
    const std::string text = value;
    int32_t milliseconds = 0;
    if (ParseWait(text, &milliseconds)) {
        pollWaitMs.store(milliseconds, std::memory_order_relaxed);
        return;
    }
    char message[160];
    std::snprintf(message, sizeof message, "ignored \"%.20s\": not a wait of 0 to %d ms",
                  text.c_str(), static_cast<int>(kMaxDataPollWaitMs));
    LogLine(kDataPollWaitVariable, message);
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
