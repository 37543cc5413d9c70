// Processor affinity for the benchmarks. Windows gives new threads the process's affinity,
// not their creator's, so the limit is set for the whole process.
#include "platform/win32/windows_api.h"

#include <mutex>

#include "platform/programs.h"

namespace orvane::platform {

namespace {

// The processors the process could use when it was first asked, so that lifting a limit
// restores them and a second limit picks from all of them, not from the first limit.
DWORD_PTR InitialProcessors() {
    static DWORD_PTR initial = 0;
    static std::once_flag read;
    std::call_once(read, [] {
        DWORD_PTR system = 0;
        if (!GetProcessAffinityMask(GetCurrentProcess(), &initial, &system)) initial = 0;
    });
    return initial;
}

int Count(DWORD_PTR mask) {
    int count = 0;
    for (; mask != 0; mask &= mask - 1) ++count;
    return count;
}

}  // namespace

bool LimitToProcessors(int count) {
    const DWORD_PTR initial = InitialProcessors();
    if (initial == 0 || count < 0 || count > Count(initial)) return false;
    DWORD_PTR limited = initial;
    if (count > 0) {
        limited = 0;
        for (DWORD_PTR bit = 1; bit != 0 && Count(limited) < count; bit <<= 1) {
            if (initial & bit) limited |= bit;
        }
    }
    return SetProcessAffinityMask(GetCurrentProcess(), limited) != 0;
}

int ProcessorsAvailable() {
    const int count = Count(InitialProcessors());
    return count > 0 ? count : 1;
}

}  // namespace orvane::platform
