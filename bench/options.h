// Command-line options of orvane-bench.
#pragma once

#include <string>
#include <vector>

namespace orvane::bench {

struct Options {
    bool quick = false;                 // small sizes: proves that everything runs and checks
    std::vector<std::string> sections;  // the sections to run; empty = all of them
    std::string folder;                 // work folder (the drive root); empty = a new temp folder
    bool keep = false;                  // keep the work folder afterwards
    std::string moduleHost;             // internal: run as the module host, "address:port"
    // Internal: one reading of the memory of acquisitions in a process of its own,
    // "library|library-no-tap|raw,modules,seconds,after" (see RunMemoryProbe).
    std::string memoryProbe;
    bool figures = false;  // print the figures as tab-separated lines (see docs/benchmarks.md)

    bool Wants(const std::string& section) const;
};

// The section names, in the order they run.
const std::vector<std::string>& SectionNames();

// Returns false with a message for bad options; `help` is set for --help.
bool ParseOptions(int argc, char** argv, Options* options, bool* help, std::string* error);
void PrintUsage(const char* program);

}  // namespace orvane::bench
