// The options of orvane-log run: the module, the scan, where the files go and when the run
// ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/acquisition/module_options.h"
#include "tools/records/channel_scales.h"

namespace orvane::tools {

// The size limit of the files: 0 (none), or from a tenth of a MiB (a few receives) to what
// the library's limit in KiB holds.
constexpr double kMinFileMib = 0.1;
constexpr double kMaxFileMib = 4000000.0;

struct RunOptions {
    ModuleOptions module;
    // Several modules in one run: a run file, several --address (`module.address` holds
    // the one when only one is given), or this many simulated modules.
    std::string runFile;
    std::vector<std::string> addresses;
    int modules = 1;
    int channels = 8;
    int gain = 0;
    int trigger = 0;  // trigger mode; protocol::kPacketMode is packet mode
    int scanMode = 0;
    int acqMode = 0;
    int rate = 1000;       // scans per second
    uint64_t scans = 0;    // stop after this many scans (packets in packet mode); 0: none
    uint64_t target = 0;   // the same in samples, a whole number of scans; 0: none
    double seconds = 0.0;  // a duration: seconds x rate scans; 0: no duration
    int fileMinutes = 60;
    double fileMib = 0.0;  // a new file before the current one passes this size; 0: none
    int folderMode = 1;
    std::string folder = "orvane-data";
    bool quiet = false;
    bool json = false;          // the summary as one JSON object on standard output
    bool libraryLog = false;    // keep the library's diagnostic log in the run's folder
    bool zeroWaitPoll = false;  // the library's default poll instead of the waiting poll
    // The library's ring of the newest samples, which the live stream reads: samples, or 0
    // for its default size.
    int32_t ringSamples = 0;
    // Seconds without a sample after which the run is reported as stalled.
    double stallSeconds = 3.0;
    // The live view: "[ADDRESS:]PORT" (empty: none), its token (empty: made when needed) and
    // how long it stays up after the summary.
    std::string serve;
    std::string serveToken;
    double serveLinger = 0.0;
    // How the live view shows values: as dump and plot do with the same options.
    std::vector<float> volts;
    bool unsignedCodes = false;
    // The channels' scales, recorded in the run's metadata: from --calibration (its path
    // here) or the run file.
    std::string calibration;
    ChannelScales scales;

    // The arguments the tool was started with, the program first (for the run's metadata).
    std::vector<std::string> commandLine;

    bool packetMode() const { return trigger == protocol::kPacketMode; }
    bool SeveralModules() const { return !runFile.empty() || addresses.size() > 1 || modules > 1; }
    // The target given by --scans or --target, in scans (packets in packet mode); 0: none.
    uint64_t ExplicitTargetScans() const;
    // The scans that --seconds asks for at the asked rate; 0 without a duration, and in
    // packet mode, where the duration is kept on the clock (packets come at no fixed rate).
    uint64_t DurationScans() const;
    // The run's target: the nearer of the two; 0: none.
    uint64_t TargetScans() const;
};

}  // namespace orvane::tools
