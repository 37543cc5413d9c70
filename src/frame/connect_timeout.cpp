// The process-wide connect time limit and the cancel of connects in progress.
#include "frame/connect_timeout.h"

#include <atomic>

namespace orvane {

namespace {

std::atomic<int32_t> connectTimeoutMs{0};
// Raised by every CancelConnect. An atomic counter and nothing else, so that a host may
// cancel from a signal handler.
std::atomic<uint32_t> cancels{0};

static_assert(std::atomic<uint32_t>::is_always_lock_free,
              "CancelConnect must be safe in a signal handler");

}  // namespace

int32_t ConnectTimeoutMs() {
    return connectTimeoutMs.load();
}

bool SetConnectTimeoutMs(int32_t milliseconds) {
    if (milliseconds < 0 || milliseconds > kMaxConnectTimeoutMs) return false;
    connectTimeoutMs.store(milliseconds);
    return true;
}

void ResetConnectTimeout() {
    connectTimeoutMs.store(0);
}

uint32_t ConnectCancels() {
    return cancels.load();
}

void CancelConnects() {
    cancels.fetch_add(1);
}

}  // namespace orvane
