// The process-wide wait of the acquisition threads' readiness poll.
#include "frame/poll_wait.h"

#include <atomic>
#include <cstdio>

#include "frame/setting_variable.h"
#include "platform/platform.h"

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

bool IsDataAvailableWithin(int32_t socket, int32_t waitMs) {
    const int result =
        waitMs <= 0 ? platform::PollReadable(socket) : platform::PollReadableWithin(socket, waitMs);
    if (result > 0) return true;
    if (result == 0) return false;
    ReportFailedPoll(socket, result);
    // A broken socket fails at once; the pause keeps a waiting loop from spinning on it.
    if (waitMs > 0) platform::SleepMs(static_cast<uint32_t>(waitMs));
    return false;
}

void ReportFailedPoll(int32_t socket, int result) {
    std::printf("Select server socket %d failed, error code = %d  err %d \n", socket, result,
                platform::LastSocketError());
    std::printf("WSANOTINITIALISED  = %d \n", 10093);
    std::printf("WSAEFAULT   = %d \n", 10014);
    std::printf("WSAENETDOWN   = %d \n", 10050);
    std::printf("WSAEINVAL   = %d \n", 10022);
    std::printf("WSAEINTR   = %d \n", 10004);
    std::printf("WSAEINPROGRESS    = %d \n", 10036);
    std::printf("WSAENOTSOCK    = %d \n", 10038);
}

}  // namespace orvane
