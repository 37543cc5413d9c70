// The exported setter of the write queues' size, in a file of its own (as every export
// beside internal code is), so that a program linking the frame layer for its internals next
// to the shared library never gets a second copy of it.
#include "OrvaneLogger/orvane.h"
#include "frame/last_error.h"
#include "frame/write_queue_setting.h"

int32_t SetWriteQueueSize(int32_t mebibytes) {
    const int32_t before = orvane::WriteQueueMiB();
    if (orvane::SetWriteQueueMiB(mebibytes)) return before;
    orvane::RecordFailure(ORVANE_ERROR_ARGUMENT, "write queue of %ld MiB is outside 0 to %ld MiB",
                          static_cast<long>(mebibytes),
                          static_cast<long>(orvane::kMaxWriteQueueMiB));
    return -1;
}
