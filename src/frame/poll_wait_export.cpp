// The exported setter of the acquisition threads' poll wait, in a file of its own (as every
// export beside internal code is), so that a program linking the frame layer for its
// internals next to the shared library never gets a second copy of it.
#include "OrvaneLogger/orvane.h"
#include "frame/last_error.h"
#include "frame/poll_wait.h"

int32_t SetDataPollWait(int32_t milliseconds) {
    const int32_t before = orvane::DataPollWaitMs();
    if (orvane::SetDataPollWaitMs(milliseconds)) return before;
    orvane::RecordFailure(ORVANE_ERROR_ARGUMENT, "poll wait of %ld ms is outside 0 to %ld ms",
                          static_cast<long>(milliseconds),
                          static_cast<long>(orvane::kMaxDataPollWaitMs));
    return -1;
}
