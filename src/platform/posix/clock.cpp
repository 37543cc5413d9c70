// Clocks: the performance counter, local wall-clock time and the wrapping tick count.
#include <time.h>

#include "platform/platform.h"

namespace orvane::platform {

// The fixed rate matches PerfCounter, which counts nanoseconds; change both together. The pointer
// must not be null.
bool PerfFrequency(int64_t* ticksPerSecond) {
    *ticksPerSecond = 1000000000;
    return true;
}

int64_t PerfCounter() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

LocalTime GetLocalTime() {
    timespec now{};
    // One reading supplies both the seconds and the milliseconds, so they can't straddle a second
    // boundary.
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    LocalTime result{};
    result.year = local.tm_year + 1900;
    result.month = local.tm_mon + 1;
    result.dayOfWeek = local.tm_wday;
    result.day = local.tm_mday;
    result.hour = local.tm_hour;
    result.minute = local.tm_min;
    result.second = local.tm_sec;
    result.millisecond = static_cast<int>(now.tv_nsec / 1000000);
    return result;
}

uint32_t TickCountMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ms =
        static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    // The cast keeps the low 32 bits, so the count restarts about every 49.7 days: 4294968 s gives
    // 4294968000 ms, returned as 704.
    return static_cast<uint32_t>(ms);
}

}  // namespace orvane::platform
