/*
 * Registers the info subcommand with CLI11: parsing writes straight into the caller's InfoOptions,
 * which must outlive the parse, and `chosen` runs once the subcommand has been parsed.
 */
#include "tools/run/info_options.h"

#include <CLI/CLI.hpp>

#include "tools/shared/exit_codes.h"

namespace orvane::tools {

void AddInfoCommand(CLI::App* app, InfoOptions* info, std::function<void()> chosen) {
    CLI::App* command = app->add_subcommand(
        "info", "Show the module's identity, scan settings, analog and digital inputs");
    command->footer(ExitCodeHelp());
    AddModuleOptions(command, &info->module);
    command->add_flag("--json", info->json, "All of it as one JSON object");
    command->callback(std::move(chosen));
}

}  // namespace orvane::tools
