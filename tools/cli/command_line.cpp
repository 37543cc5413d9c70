#include "tools/cli/command_line.h"

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "tools/base/exit_codes.h"
#include "tools/base/version.h"
#include "tools/cli/subcommands.h"

namespace orvane::tools {

namespace {

// The first word where a subcommand goes, when it names none: the program's own options
// (--help, --version) take no value, so the first word that is no option is the subcommand.
// Empty when the words name one, or none is given.
std::string UnknownSubcommand(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (word == "--") return i + 1 < argc ? argv[i + 1] : "";
        if (!word.empty() && word[0] == '-') continue;
        for (const Subcommand& subcommand : kSubcommands) {
            if (word == subcommand.name) return "";
        }
        return word;
    }
    return "";
}

std::string SubcommandNames() {
    std::string names;
    for (const Subcommand& subcommand : kSubcommands) {
        names += (names.empty() ? "" : ", ") + std::string(subcommand.name);
    }
    return names;
}

}  // namespace

int ParseCommandLine(int argc, const char* const* argv, CommandLine* line, std::ostream& out,
                     std::ostream& err) {
    CLI::App app{"orvane-log: log and look at the data of Orvane acquisition modules.",
                 "orvane-log"};
    app.footer(ExitCodeHelp());
    app.set_version_flag("--version", VersionText());
    app.require_subcommand(1);
    const Arguments arguments(argv, argv + argc);
    // Each subcommand's options, read where the parser was told to put them.
    std::vector<std::any> options(kSubcommands.size());
    std::vector<CLI::App*> commands;
    for (size_t i = 0; i < kSubcommands.size(); ++i) {
        const Subcommand& subcommand = kSubcommands[i];
        commands.push_back(app.add_subcommand(subcommand.name, subcommand.summary));
        subcommand.addOptions(commands.back(), &options[i], arguments);
    }
    const std::string unknown = UnknownSubcommand(argc, argv);
    if (!unknown.empty()) {
        err << "orvane-log: '" << unknown << "' is not a command of orvane-log; its commands are "
            << SubcommandNames() << "\n";
        err << "Run 'orvane-log --help' or 'orvane-log <command> --help' for the options.\n";
        return kExitBadArguments;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
            app.exit(e, out, err);  // --help, --version
            return kExitOk;
        }
        err << "orvane-log: " << e.what() << "\n";
        err << "Run 'orvane-log --help' or 'orvane-log <command> --help' for the options.\n";
        return kExitBadArguments;
    }
    for (size_t i = 0; i < kSubcommands.size(); ++i) {
        if (commands[i]->parsed()) {
            line->subcommand = &kSubcommands[i];
            line->options = std::move(options[i]);
            return -1;
        }
    }
    return kExitBadArguments;
}

int RunCommandLine(const CommandLine& line) {
    return line.subcommand ? line.subcommand->run(line.options) : kExitBadArguments;
}

}  // namespace orvane::tools
