/*
 * Registers the options for driving a site's services through a broker, and turns away requests
 * that cannot work before any of that starts. AddFleetOptions binds the flags to a FleetOptions
 * that must outlive parsing. Fleet then refuses a build without broker support or an action
 * without its argument, and otherwise returns the exit code of fleet::RunFleet.
 */
#include "tools/cli/fleet_command.h"

#include <CLI/CLI.hpp>

#include "tools/base/exit_codes.h"
#include "tools/base/messages.h"
#include "tools/fleet/broker_attachment.h"

namespace orvane::tools {

void AddFleetOptions(CLI::App* command, fleet::FleetOptions* options) {
    // The options are registered even in a build without the broker, so help and parsing still
    // work there and Fleet gives the refusal. The note is appended to the description the command
    // already has, so that must be set before this call.
    const std::string notBuilt = fleet::BrokerBuilt() ? "" : " (not available in this build)";
    command->description(command->get_description() + notBuilt);
    command->add_option("action", options->action, "status, run FLEETFILE, marker TEXT or stop")
        ->required()
        ->check(CLI::IsMember({"status", "run", "marker", "stop"}));
    command->add_option("argument", options->argument,
                        "The fleet file of run ({\"hosts\": {\"HOST\": {a run file}}}), the "
                        "text of marker");
    command->add_option("--broker", options->broker.url, "mqtt://HOST[:PORT] or mqtts://...")
        ->required();
    // A token on the command line wins; the environment variable is read only when the flag is
    // absent.
    command->add_option("--token", options->token, "The services' token, which commands carry")
        ->envname("ORVANE_LIVE_TOKEN");
    command->add_option("--token-file", options->tokenFile,
                        "The file that holds the services' token (by default this user's token "
                        "file of the service, when there is one)");
    command->add_flag("--no-token", options->noToken,
                      "The services ask no token (serve --no-token, with a broker on loopback)");
    command->add_option("--broker-user", options->broker.user, "The user name at the broker");
    command->add_option("--broker-password-file", options->broker.passwordFile,
                        "A file whose first line is the password at the broker");
    command->add_option("--broker-ca", options->broker.caFile,
                        "The CA certificate (PEM) that signs the broker's, for mqtts://");
    command->add_option("--site", options->broker.site, "The site whose services are driven")
        ->capture_default_str();
    command->add_option("-o,--folder", options->folder, "Folder for the fleet metadata file of run")
        ->capture_default_str();
    command
        ->add_option("--wait", options->waitSeconds,
                     "Seconds to gather the services' retained states first")
        ->check(CLI::Range(0.0, 60.0))
        ->capture_default_str();
}

int Fleet(const fleet::FleetOptions& options) {
    if (!fleet::BrokerBuilt()) {
        PrintError(fleet::kNoBrokerMessage);
        return kExitBadArguments;
    }
    // The argument is optional to CLI11 because status and stop take none, so the two actions that
    // need it are checked here. An argument given as an empty string is refused just like a
    // missing one.
    if ((options.action == "run" || options.action == "marker") && options.argument.empty()) {
        PrintError("fleet " + options.action + " needs its " +
                   (options.action == "run" ? "fleet file" : "marker text"));
        return kExitBadArguments;
    }
    return fleet::RunFleet(options);
}

}  // namespace orvane::tools
