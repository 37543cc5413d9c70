// Calendar parts of a time for the programs, with the reentrant conversion and the offset
// it gives.
#include <time.h>

#include "platform/programs.h"

namespace orvane::platform {

namespace {

// The zone read once before any thread of the program converts a time.
const bool kZoneRead = (tzset(), true);

}  // namespace

bool LocalCalendar(std::time_t time, std::tm* parts, long* utcOffsetSeconds) {
    (void)kZoneRead;
    *parts = std::tm{};
    if (utcOffsetSeconds) *utcOffsetSeconds = 0;
    if (!localtime_r(&time, parts)) {
        *parts = std::tm{};
        return false;
    }
    if (utcOffsetSeconds) *utcOffsetSeconds = parts->tm_gmtoff;
    return true;
}

}  // namespace orvane::platform
