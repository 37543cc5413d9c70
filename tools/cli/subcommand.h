// A subcommand of orvane-log as the command line knows it: its name and one-line summary
// (its line in --help), what adds its options to the parser, and its job. The table of
// every subcommand is in subcommands.cpp.
#pragma once

#include <any>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace orvane::tools {

// The arguments the tool was started with, the program first.
using Arguments = std::vector<std::string>;

struct Subcommand {
    const char* name;
    const char* summary;
    // Adds the subcommand's options to `command` (made with the name and summary), to be
    // read into `*options`, which it fills with the options' defaults.
    void (*addOptions)(CLI::App* command, std::any* options, const Arguments& arguments);
    // The job, with the options read: the process's exit code (exit_codes.h); results go to
    // standard output, messages to standard error.
    int (*run)(const std::any& options);
};

// A subcommand's two functions made from its options' own: `Add(command, &options)` and
// `Run(options)`.
template <typename Options, void (*Add)(CLI::App*, Options*)>
void OptionsAdder(CLI::App* command, std::any* options, const Arguments&) {
    Add(command, &options->emplace<Options>());
}
template <typename Options, int (*Run)(const Options&)>
int RunFunction(const std::any& options) {
    return Run(std::any_cast<const Options&>(options));
}

}  // namespace orvane::tools
