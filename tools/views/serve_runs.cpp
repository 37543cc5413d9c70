// orvane-log serve: the service. It listens, starts the simulated modules it was asked
// for, and answers the API until SIGTERM (or Ctrl-C), which ends every run cleanly (files,
// metadata, summary) before it exits.
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "tools/acquisition/embedded_module.h"
#include "tools/acquisition/run_folder.h"
#include "tools/acquisition/run_plan.h"
#include "tools/base/exit_codes.h"
#include "tools/base/interrupt.h"
#include "tools/base/messages.h"
#include "tools/http/access_token.h"
#include "tools/http/serve_address.h"
#include "tools/http/token_file.h"
#include "tools/views/module_allow_list.h"
#include "tools/views/run_registry.h"
#include "tools/views/serve_runs.h"
#include "tools/views/service_server.h"

namespace orvane::tools {

namespace {

// The token every request must send: --token's, else the token file's (made when missing),
// else none with --no-token, which serves loopback alone. `note` says which, for the line
// that tells where the service listens; the token itself is never printed.
bool ChooseToken(const ServiceOptions& options, const live::ServeAddress& address,
                 std::string* token, std::string* note, std::string* error) {
    if (options.noToken) {
        if (!options.token.empty() || !options.tokenFile.empty()) {
            *error = "--no-token: give it without --token and --token-file";
            return false;
        }
        if (!live::IsLoopback(address.host)) {
            *error =
                "--no-token serves loopback addresses (127.0.0.0/8) only: any address "
                "beyond needs the token";
            return false;
        }
        *note = "no token: any program of this machine may drive it";
        return true;
    }
    if (!options.token.empty()) {
        const std::string problem = live::TokenProblem(options.token);
        if (!problem.empty()) {
            *error = "--token: " + problem;
            return false;
        }
        *token = options.token;
        *note = "token as given";
        return true;
    }
    const std::string path =
        options.tokenFile.empty() ? live::DefaultTokenFile() : options.tokenFile;
    if (path.empty()) {
        *error = "no place for the token file (no HOME): give --token-file";
        return false;
    }
    if (!live::LoadOrMakeToken(path, token, error)) return false;
    *note = "token in " + path;
    return true;
}

// The simulated modules of --modules, on their consecutive loopback addresses; the exit
// code of the refusal, said, when they cannot all start.
int StartSimulatedModules(const ServiceOptions& options, std::vector<std::string>* addresses,
                          std::vector<std::unique_ptr<EmbeddedModule>>* modules) {
    std::string error;
    if (options.modules > 0 && !ConsecutiveLoopbackAddresses(options.embeddedAddress,
                                                             options.modules, addresses, &error)) {
        PrintError(error);
        return kExitBadArguments;
    }
    for (const std::string& address : *addresses) {
        modules->push_back(std::make_unique<EmbeddedModule>());
        if (!modules->back()->Start(address, protocol::kCommandPort, protocol::kDataPort,
                                    options.fast, &error)) {
            PrintError("cannot start the simulated module on " + address + ": " + error);
            return kExitStartRefused;
        }
    }
    return kExitOk;
}

}  // namespace

int ServeRuns(const ServiceOptions& options, const ServiceAttachment& attach) {
    CatchInterrupts();
    live::ServeOptions serve;
    std::string error;
    if (!live::ParseServeAddress(options.listen, &serve.address, &error)) {
        // The parser speaks of run's --serve; here the address is serve's argument.
        if (error.rfind("--serve ", 0) == 0) error = "serve " + error.substr(8);
        PrintError(error);
        return kExitBadArguments;
    }
    std::string tokenNote;
    if (!ChooseToken(options, serve.address, &serve.token, &tokenNote, &error)) {
        PrintError(error);
        return kExitBadArguments;
    }
    ModuleAllowList allowed;
    for (const std::string& entry : options.allowModules) {
        if (!allowed.Add(entry, &error)) {
            PrintError(error);
            return kExitBadArguments;
        }
    }
    std::string folder;
    if (!PrepareFolder(options.folder, &folder, &error)) {
        PrintError(error);
        return kExitStartRefused;
    }
    std::vector<std::string> addresses;
    std::vector<std::unique_ptr<EmbeddedModule>> modules;
    const int started = StartSimulatedModules(options, &addresses, &modules);
    if (started != kExitOk) return started;
    RunOptions defaults;
    defaults.quiet = true;
    RegistryLimits limits;
    limits.keepEnded = options.keepEnded;
    limits.markersPerRun = options.maxMarkers;
    RunRegistry runs(folder, defaults, limits);
    runs.SuggestModules(addresses);
    runs.AllowModules(allowed);
    // The runs of the processes before, from the service's record in the folder.
    if (!runs.Recover(&error)) {
        PrintError(error);
        return kExitStartRefused;
    }
    ServiceServer server(runs);
    if (!server.Start(serve, &error)) {
        PrintError(error);
        return kExitStartRefused;
    }
    ServicePart part;
    if (attach) {
        part = attach(runs, ServiceFacts{serve.token, addresses}, &error);
        if (!part.keep) {
            PrintError(error);
            return kExitBadArguments;
        }
    }
    const std::string url = live::BrowserUrl(serve.address.host, server.port());
    std::printf("Serving runs on %s (%s; folder %s; SIGTERM or Ctrl-C ends every run and stops)\n",
                url.c_str(), tokenNote.c_str(), folder.c_str());
    if (!part.line.empty()) std::printf("%s\n", part.line.c_str());
    for (const std::string& address : addresses) {
        std::printf("Simulated module: %s\n", address.c_str());
    }
    std::fflush(stdout);
    while (!Interrupted()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::printf("Stopping: ending every run\n");
    std::fflush(stdout);
    // The runs first: a stop asked through the API gets its answer, and no run starts now.
    runs.StopAll();
    part.keep.reset();
    server.Stop();
    for (auto& module : modules) module->Stop();
    std::printf("Stopped\n");
    std::fflush(stdout);
    return kExitOk;
}

}  // namespace orvane::tools
