// Resource readings for the benchmarks: the calling thread's CPU time and the process's
// resident memory.
#include <time.h>
#include <unistd.h>

#include <cstdio>

#include "platform/platform.h"

namespace orvane::platform {

double ThreadCpuSeconds() {
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return 0.0;
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

uint64_t ResidentBytes() {
    // The second field of /proc/self/statm is the resident set in pages.
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    unsigned long long sizePages = 0;
    unsigned long long residentPages = 0;
    const int fields = std::fscanf(statm, "%llu %llu", &sizePages, &residentPages);
    std::fclose(statm);
    if (fields != 2) return 0;
    const long pageSize = sysconf(_SC_PAGESIZE);
    return residentPages * static_cast<uint64_t>(pageSize > 0 ? pageSize : 4096);
}

}  // namespace orvane::platform
