// Resource readings for the benchmarks: the process's resident memory (its working set).
#include "platform/win32/windows_api.h"
#include <psapi.h>

#include "platform/platform.h"

namespace orvane::platform {

uint64_t ResidentBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return counters.WorkingSetSize;
}

}  // namespace orvane::platform
