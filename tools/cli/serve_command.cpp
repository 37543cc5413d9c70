/*
 * Registers the options of the service on a CLI11 command and starts the service from what was
 * parsed. AddServeOptions binds each option to a field of one ServeCommandOptions, so the parser
 * writes straight into that struct, and Serve later reads it. The struct has two halves, one for
 * the service and one for the broker, and an empty broker URL is what makes Serve run without a
 * broker. The struct must therefore stay at its address from the adding of the options until
 * parsing is over.
 */
#include "tools/cli/serve_command.h"

#include <CLI/CLI.hpp>

#include "tools/base/exit_codes.h"
#include "tools/base/live_view_availability.h"
#include "tools/base/messages.h"
#include "tools/fleet/broker_attachment.h"
#include "tools/views/serve_runs.h"

namespace orvane::tools {

namespace {

// The options are added in a build without broker support too, so --broker still parses there and
// Serve can answer with its own message instead of the parser's complaint about an unknown option.
void AddBrokerOptions(CLI::App* command, fleet::BrokerOptions* broker) {
    const std::string notBuilt = fleet::BrokerBuilt() ? "" : " (not available in this build)";
    command->add_option("--broker", broker->url,
                        "Join an MQTT broker, mqtt://HOST[:PORT] or mqtts://HOST[:PORT]: the "
                        "service's state, its runs' events, and start, stop and marker commands "
                        "(needs --token; see docs/fleet.md)" +
                            notBuilt);
    command->add_option("--broker-user", broker->user, "The user name at the broker");
    command->add_option("--broker-password-file", broker->passwordFile,
                        "A file whose first line is the password at the broker");
    command->add_option("--broker-ca", broker->caFile,
                        "The CA certificate (PEM) that signs the broker's, for mqtts://");
    // capture_default_str copies the field's value at this moment into the help text, so the
    // struct must already hold its defaults when the options are added.
    command->add_option("--site", broker->site, "The site, the topics' level above the host")
        ->capture_default_str();
    command->add_option("--host-name", broker->host,
                        "This service's name in the topics (default: the machine's name)");
}

}  // namespace

int Serve(const ServeCommandOptions& options) {
    // The URL alone decides: without --broker the other broker options change nothing.
    if (options.broker.url.empty()) return ServeRuns(options.service);
    // Checked before ServeRuns, so asking for a broker this build lacks ends with
    // kExitBadArguments and no service is started.
    if (!fleet::BrokerBuilt()) {
        PrintError(fleet::kNoBrokerMessage);
        return kExitBadArguments;
    }
    return ServeRuns(options.service, fleet::BrokerAttachment(options.broker));
}

void AddServeOptions(CLI::App* command, ServeCommandOptions* options) {
    ServiceOptions* serve = &options->service;
    // The note is appended to the description the command already has, so that must be set before
    // this function is called.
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
    // CLI11 reads ORVANE_LIVE_TOKEN only when --token is not on the command line; with both, the
    // command line wins.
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
    // Both ends of the range are allowed: 0 and 64 parse, 65 is refused by the parser before Serve
    // is called.
    command
        ->add_option("--modules", serve->modules,
                     "Start this many simulated modules with the service, on consecutive "
                     "loopback addresses from --embedded-address, for trying it without "
                     "hardware")
        ->check(CLI::Range(0, 64));
    // The check takes a dotted IPv4 address only, so a host name such as localhost is refused
    // while parsing.
    command
        ->add_option("--embedded-address", serve->embeddedAddress,
                     "The first simulated module's address")
        ->check(CLI::ValidIPV4)
        ->capture_default_str();
    // The lower bound of 1 means that 0 cannot be used to keep no ended runs.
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
    // The broker options join the same command and its --help, but fill the other half of the
    // struct.
    AddBrokerOptions(command, &options->broker);
}

}  // namespace orvane::tools
