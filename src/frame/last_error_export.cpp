// The exported query of the last failure, in a file of its own (as the exported log call),
// so that a program linking the frame layer next to the shared library reads the shared
// library's records.
#include "OrvaneLogger/orvane.h"
#include "frame/last_error.h"

int32_t GetOrvaneLastError(char* text, int32_t size) {
    return orvane::CopyLastFailure(text, size);
}
