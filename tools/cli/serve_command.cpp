#include "tools/cli/serve_command.h"

#include <CLI/CLI.hpp>

#include "tools/base/live_view_availability.h"

namespace orvane::tools {

void AddServeOptions(CLI::App* command, ServiceOptions* serve) {
    const std::string notBuilt =
        LiveViewBuilt() ? ""
                        : " (not available in this build of orvane-log: it has no HTTP server)";
    command->description(command->get_description() + notBuilt);
    command->footer(
        "API: POST /api/runs (a run file's JSON) -> 201 {\"id\"}; GET /api/runs; GET "
        "/api/runs/ID; POST /api/runs/ID/stop -> the summary; POST /api/runs/ID/markers "
        "{\"text\"}; POST /api/runs/ID/split (a new file); GET "
        "/api/runs/ID/traces.svg?module=NAME; "
        "GET /api/defaults; GET /metrics. The page at / starts runs and lists them with their "
        "controls and traces.");
    command
        ->add_option("listen", serve->listen,
                     "[ADDRESS:]PORT to listen on; 127.0.0.1 unless an address is given")
        ->required();
    command
        ->add_option("--token", serve->token,
                     "The token asked of every request (at least 16 letters, digits or -._~), "
                     "in place of the token file's")
        ->envname("ORVANE_LIVE_TOKEN");
    command->add_option(
        "--token-file", serve->tokenFile,
        "The file that keeps the token asked of every request, as \"Authorization: Bearer "
        "TOKEN\"; made (mode 0600) when missing. By default $STATE_DIRECTORY/token under "
        "systemd, else $XDG_STATE_HOME/orvane-log/token or ~/.local/state/orvane-log/token");
    command->add_flag("--no-token", serve->noToken,
                      "Ask no token: for a machine with one user, on loopback only (any local "
                      "program can then drive the service)");
    command->add_option(
        "--allow-module", serve->allowModules,
        "ADDRESS[/BITS][:PORT] the service may reach modules at (again for more); without a "
        "PORT, a module's two ports. By default any address, on a module's two ports only");
    command->add_option("-o,--folder", serve->folder, "Folder below which each run gets its own")
        ->capture_default_str();
    command
        ->add_option("--modules", serve->modules,
                     "Start this many simulated modules with the service, on consecutive "
                     "loopback addresses from --embedded-address, for trying it without "
                     "hardware")
        ->check(CLI::Range(0, 64));
    command
        ->add_option("--embedded-address", serve->embeddedAddress,
                     "The first simulated module's address")
        ->check(CLI::ValidIPV4)
        ->capture_default_str();
    command
        ->add_option("--keep-ended", serve->keepEnded,
                     "Ended runs held in memory, listed and in /metrics; older ones answer "
                     "GET /api/runs/ID from their folders")
        ->check(CLI::Range(1, 100000))
        ->capture_default_str();
    command
        ->add_option("--max-markers", serve->maxMarkers,
                     "Markers a run takes; more are refused (409)")
        ->check(CLI::Range(1, 10000000))
        ->capture_default_str();
    command->add_flag("--fast", serve->fast,
                      "The simulated modules stream as fast as they can instead of at the rate");
}

}  // namespace orvane::tools
