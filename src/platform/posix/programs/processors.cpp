// Processor affinity for the benchmarks: the calling thread's affinity, which the threads
// it starts inherit.
#include <sched.h>

#include <mutex>

#include "platform/programs.h"

namespace orvane::platform {

namespace {

// The processors the process could use when it was first asked, so that lifting a limit
// restores them and a second limit picks from all of them, not from the first limit.
const cpu_set_t& InitialProcessors() {
    static cpu_set_t initial;
    static std::once_flag read;
    std::call_once(read, [] {
        CPU_ZERO(&initial);
        if (sched_getaffinity(0, sizeof initial, &initial) != 0) CPU_ZERO(&initial);
    });
    return initial;
}

}  // namespace

bool LimitToProcessors(int count) {
    const cpu_set_t& initial = InitialProcessors();
    if (CPU_COUNT(&initial) == 0 || count < 0) return false;
    if (count == 0) return sched_setaffinity(0, sizeof initial, &initial) == 0;
    if (count > CPU_COUNT(&initial)) return false;
    cpu_set_t limited;
    CPU_ZERO(&limited);
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
        if (!CPU_ISSET(cpu, &initial)) continue;
        CPU_SET(cpu, &limited);
        ++taken;
    }
    return sched_setaffinity(0, sizeof limited, &limited) == 0;
}

int ProcessorsAvailable() {
    const int count = CPU_COUNT(&InitialProcessors());
    return count > 0 ? count : 1;
}

}  // namespace orvane::platform
