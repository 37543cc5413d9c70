// The command line of orvane-log: one subcommand per job (the table in subcommands.cpp),
// each with its own option set and --help, parsed by CLI11.
#pragma once

#include <any>
#include <ostream>

#include "tools/cli/subcommand.h"

namespace orvane::tools {

struct CommandLine {
    const Subcommand* subcommand = nullptr;  // the one the command line names
    std::any options;                        // its options, as read
};

// Parses the arguments into `line`. Returns -1 when a command is to run; otherwise the exit
// code: 0 after --help or --version (printed on `out`), kExitBadArguments after an error
// (on `err`).
int ParseCommandLine(int argc, const char* const* argv, CommandLine* line, std::ostream& out,
                     std::ostream& err);

// Runs the subcommand that `line` names: the process's exit code.
int RunCommandLine(const CommandLine& line);

}  // namespace orvane::tools
