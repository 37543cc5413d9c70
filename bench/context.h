// What every benchmark section works with: the options, the report, the module host, the
// work folder and this run's loopback addresses.
#pragma once

#include <cstdint>
#include <string>

#include "bench/module_host.h"
#include "bench/options.h"
#include "bench/report.h"

namespace orvane::bench {

class Context {
public:
    Options options;
    Report report;
    ModuleHost host;
    std::string root;     // the drive root ($ORVANE_DRIVE_ROOT); the log goes to root/d/Debug
    std::string program;  // this program, for sections that run it again in a child process

    // A loopback address of this run's own (index 0..253): 127.x.y.(index + 1), with x.y
    // taken from the process id in a range that the tests' addresses (127.0.x.y and
    // 127.1.x.y for the process ids of this machine) never reach.
    std::string Address(int index) const;

    // An empty folder below the work folder, for one run's files.
    std::string FreshFolder(const std::string& name) const;
    // Removes a folder and everything in it (unless --keep).
    void Discard(const std::string& folder) const;

    // Sizes by mode: `full` normally, `quick` with --quick.
    template <class T>
    T Pick(T full, T quick) const {
        return options.quick ? quick : full;
    }
};

// Seconds on the performance counter; only differences mean anything.
double NowSeconds();

// Bytes per second as MB/s (10^6 bytes), and a ratio, as table text.
std::string MegabytesPerSecond(double bytes, double seconds);
std::string RatioText(double value);

}  // namespace orvane::bench
