/*
 * Builds the CLI11 parser, runs it once and turns the outcome into an exit code or -1. Each
 * sub-command fills its own part of CommandLine, and its callback records in line->command which
 * one was named, for the caller to act on.
 */
#include "tools/shared/command_line.h"

#include <CLI/CLI.hpp>

#include "tools/shared/exit_codes.h"
#include "tools/shared/version.h"

namespace orvane::tools {

int ParseCommandLine(int argc, const char* const* argv, CommandLine* line, std::ostream& out,
                     std::ostream& err) {
    CLI::App app{"orvane-log: log and look at the data of Orvane acquisition modules.",
                 "orvane-log"};
    app.footer(ExitCodeHelp());
    app.set_version_flag("--version", VersionText());
    app.require_subcommand(1);
    // Copied before parsing and whichever command is named, with the program's name from argv[0]
    // first. The arguments are appended, so `line` should be fresh.
    for (int i = 0; i < argc; ++i) line->run.commandLine.push_back(argv[i]);
    AddRunCommand(&app, &line->run, [line] { line->command = Command::kRun; });
    AddInfoCommand(&app, &line->info, [line] { line->command = Command::kInfo; });
    AddDumpCommand(&app, &line->dump, [line] { line->command = Command::kDump; });
    AddPlotCommand(&app, &line->plot, [line] { line->command = Command::kPlot; });
    AddExportCommand(&app, &line->exportFile, [line] { line->command = Command::kExport; });
    AddServeCommand(&app, &line->serve, [line] { line->command = Command::kServe; });
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 throws for --help and --version too; only the Success code tells them from real
        // errors.
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
            app.exit(e, out, err);  // --help, --version
            return kExitOk;
        }
        err << "orvane-log: " << e.what() << "\n";
        err << "Run 'orvane-log --help' or 'orvane-log <command> --help' for the options.\n";
        return kExitBadArguments;
    }
    // No ExitCode is negative, so -1 cannot be mistaken for one.
    return -1;
}

}  // namespace orvane::tools
