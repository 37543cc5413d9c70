// orvane-sim: runs one simulated module until Ctrl-C (SIGINT) or SIGTERM.
#include <CLI/CLI.hpp>

#include <atomic>
#include <cstdio>

#include "platform/programs.h"
#include "sim/sim.h"

namespace {

// Runs one module from the command line: the arguments fill an options object, the module starts
// listening, and the main thread then sleeps in 50 ms steps until an interrupt. The interrupt
// callback only sets this flag, which is atomic because the callback may run outside the main
// thread. Stopping and joining threads is left to the main thread once it sees the flag.
std::atomic<bool> interrupted{false};

void OnInterrupt() {
    interrupted = true;
}

}  // namespace

// A module whose threads cannot be started ends the program (std::terminate): nothing of it
// is left to save.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
    orvane::sim::Options options;
    CLI::App app{"Simulated module: command service, identity answer and data stream"};
    app.add_option("--address", options.address, "IPv4 address to listen on")
        ->capture_default_str();
    app.add_option("--command-port", options.commandPort, "command port (0: any free port)")
        ->capture_default_str();
    app.add_option("--data-port", options.dataPort, "data and identity port (0: any free port)")
        ->capture_default_str();
    app.add_option(
           "--id", options.moduleId,
           "module identifier given in the identity reply (decimal, or hexadecimal after 0x)")
        ->capture_default_str();
    app.add_option("--name", options.moduleName, "module name given in the identity reply")
        ->capture_default_str();
    app.add_flag("--fast", options.fast, "stream as fast as the connection takes, without pacing");
    bool silent = false;
    app.add_flag("--silent", silent,
                 "accept every connection and never answer (no command or identity reply)");
    app.set_version_flag("--version", std::string("orvane-sim ") + ORVANE_PROJECT_VERSION);
    CLI11_PARSE(app, argc, argv);

    // Installed before the module starts, so an interrupt during start-up is kept in the flag and
    // ends the wait loop at its first check.
    orvane::platform::OnInterrupt(OnInterrupt);
    orvane::sim::Module module(options);
    if (!module.Start()) {
        std::fprintf(stderr, "orvane-sim: cannot listen on %s (command port %u, data port %u)\n",
                     options.address.c_str(), static_cast<unsigned>(options.commandPort),
                     static_cast<unsigned>(options.dataPort));
        return 1;
    }
    // Commands are still recorded and executed in this mode; only their replies are dropped.
    if (silent) module.SetSilent(true);
    // The ports come from the module's own options, where Start() has replaced a 0 with the port
    // really bound; the local `options` still holds the 0.
    std::printf("orvane-sim listening on %s: command port %u, data port %u\n",
                module.options().address.c_str(),
                static_cast<unsigned>(module.options().commandPort),
                static_cast<unsigned>(module.options().dataPort));
    // Output to a pipe is block-buffered, so without the flush a program waiting to read the ports
    // would see nothing yet.
    std::fflush(stdout);
    while (!interrupted) orvane::platform::SleepMs(50);
    module.Stop();
    std::printf("orvane-sim stopped\n");
    return 0;
}
