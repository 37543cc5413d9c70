// Clocks: the performance counter, local wall-clock time and the wrapping tick count.

#include "platform/win32/windows_api.h"

#include "platform/platform.h"

namespace orvane::platform {

// Reads the system's clocks: a counter whose differences, divided by its frequency, give seconds,
// the local calendar time, and a millisecond tick count.
bool PerfFrequency(int64_t* ticksPerSecond) {
    LARGE_INTEGER frequency{};
    if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0) return false;
    *ticksPerSecond = frequency.QuadPart;
    return true;
}

int64_t PerfCounter() {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

LocalTime GetLocalTime() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    LocalTime result{};
    result.year = now.wYear;
    result.month = now.wMonth;
    result.dayOfWeek = now.wDayOfWeek;
    result.day = now.wDay;
    result.hour = now.wHour;
    result.minute = now.wMinute;
    result.second = now.wSecond;
    result.millisecond = now.wMilliseconds;
    return result;
}

// Wraps to 0 after 2^32 ms, about 49.7 days; unsigned subtraction of two readings still gives the
// elapsed time across one wrap.
uint32_t TickCountMs() {
    return GetTickCount();
}

}  // namespace orvane::platform
