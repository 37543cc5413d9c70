// The exported connect time limit and cancel, in a file of their own (as the exported log
// call), so that a program linking the frame layer next to the shared library sets the
// shared library's limit.
#include "OrvaneLogger/orvane.h"
#include "frame/connect_timeout.h"
#include "frame/last_error.h"

int32_t SetConnectTimeout(int32_t milliseconds) {
    const int32_t before = orvane::ConnectTimeoutMs();
    if (orvane::SetConnectTimeoutMs(milliseconds)) return before;
    orvane::RecordFailure(
        ORVANE_ERROR_ARGUMENT, "connect time-out of %ld ms is outside 0 to %ld ms",
        static_cast<long>(milliseconds), static_cast<long>(orvane::kMaxConnectTimeoutMs));
    return -1;
}

void CancelConnect(void) {
    orvane::CancelConnects();
}
