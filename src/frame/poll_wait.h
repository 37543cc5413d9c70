// The waiting poll: an opt-in for the whole process in which the acquisition thread waits
// up to a few milliseconds for its data connection to become readable, instead of polling
// it without pause. Off (0) by default; set by the exported SetDataPollWait or, at load,
// by the environment variable ORVANE_DATA_POLL_WAIT_MS.
#pragma once

#include <cstdint>

namespace orvane {

// The longest wait accepted: the acquisition thread sees `running` cleared only between
// waits, so this bounds how long a Stop may wait for it.
constexpr int32_t kMaxDataPollWaitMs = 1000;
constexpr const char* kDataPollWaitVariable = "ORVANE_DATA_POLL_WAIT_MS";

// The wait in force, in milliseconds; 0 is the zero-wait poll.
int32_t DataPollWaitMs();

// Sets the wait; false (and nothing changed) outside 0..kMaxDataPollWaitMs.
bool SetDataPollWaitMs(int32_t milliseconds);

// At load: back to the zero-wait poll, then the environment variable's value when it is
// set. A value that is not a whole number in range is ignored and logged.
void LoadDataPollWait();

// IsDataAvailable with a wait of up to `waitMs` (0: the zero-wait poll itself). A poll
// that fails prints what IsDataAvailable prints, and pauses `waitMs` before it returns.
bool IsDataAvailableWithin(int32_t socket, int32_t waitMs);

// What a readiness poll prints when the poll itself fails (`result` is the poll's).
void ReportFailedPoll(int32_t socket, int result);

}  // namespace orvane
