/*
 * Registers the flags that say which module to reach and how long to wait for it, bound to the
 * caller's ModuleOptions, which must outlive parsing. The checks run during parsing, so a port
 * given outside 1 to 65535 is refused before any connection is tried.
 */
#include "tools/cli/module_flags.h"

#include <CLI/CLI.hpp>

namespace orvane::tools {

void AddModuleOptions(CLI::App* command, ModuleOptions* module,
                      std::vector<std::string>* addresses) {
    const std::string help =
        "Module address: dotted IPv4 or a host name (looked up once, before connecting). "
        "Without it the simulated module is started in this process";
    // With a list, every -a value goes there and module->address is not bound, so the caller must
    // take the addresses from the list.
    CLI::Option* address = addresses
                               ? command->add_option("-a,--address", *addresses,
                                                     help +
                                                         ". Given more than once, every module is "
                                                         "logged in one run")
                               : command->add_option("-a,--address", module->address, help);
    // For a CLI11 check, an empty result means accepted and other text is the error. An empty
    // address could otherwise pass for an omitted one, which selects the simulated module.
    address->check([](const std::string& value) {
        return value.empty() ? std::string("the address must not be empty") : std::string();
    });
    // capture_default_str records the value held now for the help text, so defaults must be in
    // place before this call.
    command->add_option("--command-port", module->commandPort, "Module's command port")
        ->check(CLI::Range(1, 65535))
        ->capture_default_str();
    command->add_option("--data-port", module->dataPort, "Module's data port")
        ->check(CLI::Range(1, 65535))
        ->capture_default_str();
    command
        ->add_option("--embedded-address", module->embeddedAddress,
                     "Loopback address on which the simulated module listens when no "
                     "--address is given")
        ->check(CLI::ValidIPV4)
        ->capture_default_str();
    command
        ->add_option("--connect-timeout", module->connectTimeout,
                     "Seconds that each connection to the module may take to open (Ctrl-C "
                     "cuts the wait short)")
        ->check(CLI::Range(0.1, 3600.0))
        ->capture_default_str();
}

}  // namespace orvane::tools
