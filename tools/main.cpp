// orvane-log: the command-line host of the OrvaneLogger library.
#include <iostream>

#include "tools/cli/command_line.h"

int main(int argc, char** argv) {
    using namespace orvane::tools;
    CommandLine line;
    const int code = ParseCommandLine(argc, argv, &line, std::cout, std::cerr);
    if (code >= 0) return code;
    return RunCommandLine(line);
}
