// Calendar parts of a time for the programs, with the C runtime's per-call conversion; the
// offset is the local parts read back as UTC, less the time.
#include <time.h>

#include "platform/programs.h"

namespace orvane::platform {

namespace {

// The zone read once before any thread of the program converts a time.
const bool kZoneRead = (_tzset(), true);

}  // namespace

bool LocalCalendar(std::time_t time, std::tm* parts, long* utcOffsetSeconds) {
    (void)kZoneRead;
    *parts = std::tm{};
    if (utcOffsetSeconds) *utcOffsetSeconds = 0;
    if (localtime_s(parts, &time) != 0) {
        *parts = std::tm{};
        return false;
    }
    if (utcOffsetSeconds) {
        std::tm copy = *parts;
        const std::time_t asUtc = _mkgmtime(&copy);
        if (asUtc != static_cast<std::time_t>(-1))
            *utcOffsetSeconds = static_cast<long>(asUtc - time);
    }
    return true;
}

}  // namespace orvane::platform
