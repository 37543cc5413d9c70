// Resource readings for the benchmarks: the process's CPU time, resident memory, context
// switches and page faults.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

#include "platform/programs.h"

namespace orvane::platform {

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

uint64_t ContextSwitches() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<uint64_t>(usage.ru_nvcsw) + static_cast<uint64_t>(usage.ru_nivcsw);
}

uint64_t PageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<uint64_t>(usage.ru_minflt) + static_cast<uint64_t>(usage.ru_majflt);
}

uint64_t ResidentBytes() {
    // smaps_rollup counts the resident pages by walking the page tables, so it is exact;
    // statm reads the kernel's per-CPU counters, which may lag by a few hundred pages.
    if (FILE* rollup = std::fopen("/proc/self/smaps_rollup", "r")) {
        char line[256];
        unsigned long long kilobytes = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, rollup) != nullptr)
            found = std::sscanf(line, "Rss: %llu kB", &kilobytes) == 1;
        std::fclose(rollup);
        if (found) return kilobytes * 1024ull;
    }
    // Older kernels: the second field of statm is the resident set in pages.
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
