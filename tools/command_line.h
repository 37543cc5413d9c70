// The command line of orvane-log: one sub-command per job (run, info, dump, plot), each
// with its own options and --help, parsed by CLI11.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "OrvaneLogger/protocol.hpp"
#include "tools/sample_scale.h"

namespace orvane::tools {

// Where the module is: an address, or none for the simulated module in this process.
struct ModuleOptions {
    std::string address;  // empty: start the embedded module
    int commandPort = protocol::kCommandPort;
    int dataPort = protocol::kDataPort;
    std::string embeddedAddress = "127.0.0.1";
    bool fast = false;  // the embedded module streams as fast as it can, not at the rate
    bool embedded() const { return address.empty(); }
    const std::string& target() const { return embedded() ? embeddedAddress : address; }
};

struct RunOptions {
    ModuleOptions module;
    int channels = 8;
    int gain = 0;
    int trigger = 0;  // trigger mode; protocol::kPacketMode is packet mode
    int scanMode = 0;
    int acqMode = 0;
    int rate = 1000;       // scans per second
    int64_t target = 0;    // samples (packets in packet mode); 0: none
    double seconds = 0.0;  // 0: no duration
    int fileMinutes = 60;
    int folderMode = 1;
    std::string folder = "orvane-data";
    bool quiet = false;
};

struct InfoOptions {
    ModuleOptions module;
};

// The inputs of dump and plot: sample files, or folders whose sample files are taken in
// written order.
struct FileInputOptions {
    std::vector<std::string> inputs;
    int channels = 8;
    std::string tag;           // with a folder: only the files of this module
    std::vector<float> volts;  // empty, {range} for +-range, or {low, high}
    bool unsignedCodes = false;
    SampleScale Scale() const;
};

struct DumpOptions {
    FileInputOptions files;
    std::string output;  // empty: standard output
};

struct PlotCommandOptions {
    FileInputOptions files;
    std::string output;  // empty: next to the input, with the extension .svg
    double rate = 0.0;   // scans per second for a time axis in seconds; 0: scans
    int width = 1000;
};

enum class Command { kNone, kRun, kInfo, kDump, kPlot };

struct CommandLine {
    Command command = Command::kNone;
    RunOptions run;
    InfoOptions info;
    DumpOptions dump;
    PlotCommandOptions plot;
};

// Parses the arguments into `line`. Returns -1 when a command is to run; otherwise the exit
// code: 0 after --help (printed on `out`), kExitBadArguments after an error (on `err`).
int ParseCommandLine(int argc, const char* const* argv, CommandLine* line, std::ostream& out,
                     std::ostream& err);

}  // namespace orvane::tools
