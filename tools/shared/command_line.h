// The command line of orvane-log: one sub-command per job (run, info, dump, plot, export,
// serve), each
// with its own option set and --help, parsed by CLI11.
#pragma once

#include <ostream>

#include "tools/files/file_options.h"
#include "tools/run/info_options.h"
#include "tools/run/run_options.h"
#include "tools/service/serve_options.h"

namespace orvane::tools {

enum class Command { kNone, kRun, kInfo, kDump, kPlot, kExport, kServe };

struct CommandLine {
    Command command = Command::kNone;
    RunOptions run;
    InfoOptions info;
    DumpOptions dump;
    PlotCommandOptions plot;
    ExportOptions exportFile;
    ServiceOptions serve;
};

// Parses the arguments into `line`. Returns -1 when a command is to run; otherwise the exit
// code: 0 after --help or --version (printed on `out`), kExitBadArguments after an error
// (on `err`).
int ParseCommandLine(int argc, const char* const* argv, CommandLine* line, std::ostream& out,
                     std::ostream& err);

}  // namespace orvane::tools
