// The calling thread's last failure, as GetOrvaneLastError gives it to the host: a code of
// orvane.h (ORVANE_ERROR_...) and a text that says what failed and why, for instance
// "connect to 10.0.0.5:9999: connection refused (10061)". Every exported function that
// fails records one; a call that succeeds leaves the record as it was.
#pragma once

#include <cstdint>

#include "OrvaneLogger/orvane.h"
#include "platform/printf_format.h"

namespace orvane {

// The longest text kept, terminator included; a longer one is cut.
constexpr int32_t kFailureTextSize = 512;

// Records the calling thread's failure: `code` and the text formatted with printf rules.
ORVANE_PRINTF_FORMAT(2, 3)
void RecordFailure(int32_t code, const char* format, ...);

// Whether `value` lies within `low` to `high` (orvane.h's table of limits); a value outside
// is recorded as the calling thread's failure: "SetScanParam: chCnt 9 is outside 1 to 8".
bool WithinLimits(const char* function, const char* name, long long value, long long low,
                  long long high);

// The calling thread's record: its code, and its text copied into `text` (at most size - 1
// characters and a terminator; nothing is copied when text is null or size is not positive).
int32_t CopyLastFailure(char* text, int32_t size);

// Short texts for the error numbers that the platform layer reports: Winsock codes for
// sockets ("connection refused" for 10061) and Win32 codes for files and folders
// ("read-only file system" for 19). A number without a text of its own gives a general one.
const char* SocketErrorText(int code);
const char* FileErrorText(uint32_t code);

}  // namespace orvane
