// orvane-log: the command-line host of the OrvaneLogger library.
#include <iostream>

#include "tools/shared/command_line.h"
#include "tools/shared/commands.h"
#include "tools/shared/exit_codes.h"

// A result of 0 or more from the parser is already the exit code and ends the program; a negative
// one means that `line` holds a command to run. The command's own result then becomes the exit
// code.
int main(int argc, char** argv) {
    using namespace orvane::tools;
    CommandLine line;
    int code = ParseCommandLine(argc, argv, &line, std::cout, std::cerr);
    if (code >= 0) return code;
    switch (line.command) {
        case Command::kRun:
            return RunLogging(line.run);
        case Command::kInfo:
            return ShowInfo(line.info);
        case Command::kDump:
            return DumpCsv(line.dump);
        case Command::kPlot:
            return PlotSvg(line.plot);
        case Command::kExport:
            return ExportFile(line.exportFile);
        case Command::kServe:
            return ServeRuns(line.serve);
        // Leaves the switch for the bad-arguments code below.
        case Command::kNone:
            break;
    }
    return kExitBadArguments;
}
