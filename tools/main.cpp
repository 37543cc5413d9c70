// orvane-log: the command-line host of the OrvaneLogger library.
#include <cstdio>
#include <iostream>

#include "tools/commands.h"
#include "tools/exit_codes.h"

namespace orvane::tools {

void PrintError(const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "orvane-log: %s\n", message.c_str());
    std::fflush(stderr);
}

}  // namespace orvane::tools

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
        case Command::kNone:
            break;
    }
    return kExitBadArguments;
}
