// A module's run as a short road one way: its options read once into what each stage needs
// (connect, configure, log and watch, end, report). Each stage takes its own part of the plan
// and hands its result to the next; none reads the run's options.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/acquisition/module_options.h"
#include "tools/acquisition/run_options.h"
#include "tools/records/sample_scale.h"

namespace orvane::tools {

// The scan's shape and its ends, as every stage after the connection counts them.
struct ScanShape {
    int channels = 8;
    int rate = 1000;  // scans per second asked of the module
    bool packetMode = false;
    uint64_t targetScans = 0;    // the nearer of --scans/--target and --seconds; 0: none
    uint64_t durationScans = 0;  // what --seconds asks for; 0: none (and in packet mode)
    double seconds = 0.0;        // --seconds; 0: no duration
    // Samples per scan: the channels, or one packet in packet mode.
    uint64_t PerScan() const { return packetMode ? 1 : static_cast<uint64_t>(channels); }
};

// The target that the module and the library are given: the run's target in samples
// (packets in packet mode) where it fits their 32 bits, else 0 and the tool stops the run.
uint32_t LibraryTarget(const ScanShape& shape);

// Connect: the run's folder, where the library's log goes, and the module.
struct ConnectPlan {
    std::string folder;
    bool libraryLog = false;
    ModuleOptions module;
};

// Configure: the settings sent to the module and the library.
struct ConfigurePlan {
    ScanShape shape;
    int gain = 0;
    int trigger = 0;
    int scanMode = 0;
    int acqMode = 0;
    int fileMinutes = 60;
    double fileMib = 0.0;  // the files' size limit; 0: none
    int folderMode = 1;
    bool zeroWaitPoll = false;
    ChannelScales scales;     // recorded in the run's metadata
    int32_t ringSamples = 0;  // the library's ring of live samples; 0: its default size
};

// Log and watch: when the run ends, and when it is stalled.
struct WatchPlan {
    ScanShape shape;
    double stallSeconds = 3.0;
};

// End: the files ended on a whole scan, counted and checked.
struct EndPlan {
    ScanShape shape;
    double stallSeconds = 3.0;
};

// Report: the summary on standard output, as text or JSON, and the progress.
struct ReportPlan {
    bool quiet = false;
    bool json = false;
    const char* unit = "samples";  // what the counts count: "samples" or "packets"
};

// The live view beside the run: where it listens (empty: none), its token (empty: made when
// needed), how long it stays up after the summary, and how it shows values.
struct ServePlan {
    std::string address;
    std::string token;
    double linger = 0.0;
    SampleScale scale;
};
ServePlan ServePlanOf(const RunOptions& options);

struct ModuleRunPlan {
    ConnectPlan connect;
    ConfigurePlan configure;
    WatchPlan watch;
    EndPlan end;
    ReportPlan report;
    ServePlan serve;
    // The arguments the tool was started with, for the run's metadata.
    std::vector<std::string> commandLine;
};

// The plan of one module's run: `options` read once.
ModuleRunPlan PlanModuleRun(const RunOptions& options);

}  // namespace orvane::tools
