// The options of orvane-log run: the module, the scan, where the files go and when the run
// ends.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tools/run/module_options.h"

namespace orvane::tools {

struct RunOptions {
    ModuleOptions module;
    int channels = 8;
    int gain = 0;
    int trigger = 0;  // trigger mode; protocol::kPacketMode is packet mode
    int scanMode = 0;
    int acqMode = 0;
    int rate = 1000;       // scans per second
    uint64_t scans = 0;    // stop after this many scans (packets in packet mode); 0: none
    uint64_t target = 0;   // the same in samples, a whole number of scans; 0: none
    double seconds = 0.0;  // stop this long after the first sample; 0: no duration
    int fileMinutes = 60;
    int folderMode = 1;
    std::string folder = "orvane-data";
    bool quiet = false;
    bool json = false;        // the summary as one JSON object on standard output
    bool libraryLog = false;  // keep the library's diagnostic log in the run's folder
    bool zeroWaitPoll = false;  // the library's default poll instead of the waiting poll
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

    bool packetMode() const { return trigger == protocol::kPacketMode; }
    // The target in scans (packets in packet mode), from --scans or --target; 0: none.
    uint64_t TargetScans() const;
};

// Adds the run command; `chosen` is called when the command line names it.
void AddRunCommand(CLI::App* app, RunOptions* options, std::function<void()> chosen);

}  // namespace orvane::tools
