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
#include "tools/views/run_registry.h"
#include "tools/views/serve_runs.h"
#include "tools/views/service_server.h"

namespace orvane::tools {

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
    if (!options.token.empty()) {
        error = live::TokenProblem(options.token);
        if (!error.empty()) {
            PrintError("--token: " + error);
            return kExitBadArguments;
        }
    }
    serve.token = options.token;
    const bool madeToken = serve.token.empty() && !live::IsLoopback(serve.address.host);
    if (madeToken) serve.token = live::GenerateToken();
    std::string folder;
    if (!PrepareFolder(options.folder, &folder, &error)) {
        PrintError(error);
        return kExitStartRefused;
    }
    std::vector<std::string> addresses;
    if (options.modules > 0 && !ConsecutiveLoopbackAddresses(options.embeddedAddress,
                                                             options.modules, &addresses, &error)) {
        PrintError(error);
        return kExitBadArguments;
    }
    std::vector<std::unique_ptr<EmbeddedModule>> modules;
    for (const std::string& address : addresses) {
        modules.push_back(std::make_unique<EmbeddedModule>());
        if (!modules.back()->Start(address, protocol::kCommandPort, protocol::kDataPort,
                                   options.fast, &error)) {
            PrintError("cannot start the simulated module on " + address + ": " + error);
            return kExitStartRefused;
        }
    }
    RunOptions defaults;
    defaults.quiet = true;
    RunRegistry runs(folder, defaults);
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
    std::string url = "http://" + serve.address.host + ":" + std::to_string(server.port()) + "/";
    if (madeToken) url += "?token=" + serve.token;
    std::printf("Serving runs on %s (folder %s; SIGTERM or Ctrl-C ends every run and stops)\n",
                url.c_str(), folder.c_str());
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
