#include "tools/run_live_view.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "OrvaneLogger/OrvaneLoggerAll.hpp"
#include "tools/commands.h"
#include "tools/exit_codes.h"

namespace orvane::tools {

std::string RunLiveViewProblem(const RunOptions& options) {
    if (options.serve.empty()) return "";
    return live::LiveViewOptionsProblem({options.serve, options.serveToken});
}

int StartRunLiveView(const RunOptions& options, const ModuleSession& session,
                     const std::string& folder, const std::string& tag,
                     const std::set<std::string>& before, std::unique_ptr<live::LiveView>* view) {
    if (options.serve.empty()) return kExitOk;
    live::RunDescription d;
    d.address = session.address();
    // The identity is read by AddCmdClient into the command entry, which hosts read in place.
    if (const OrvaneCmd* entry = cmdList ? cmdList->get_Socket_Obj(session.command()) : nullptr) {
        d.moduleId = entry->moduleId;
        d.moduleName.assign(entry->moduleName,
                            strnlen(entry->moduleName, sizeof entry->moduleName));
    }
    d.channels = options.channels;
    d.rate = options.rate;
    d.gain = options.gain;
    d.trigger = options.trigger;
    d.scanMode = options.scanMode;
    d.acqMode = options.acqMode;
    d.packetMode = options.trigger == 8;
    d.target = static_cast<uint64_t>(options.target);
    d.durationSeconds = options.seconds;
    d.startTime = live::LocalTimeIso8601();
    d.folder = folder;
    d.tag = tag;
    d.before = before;

    std::string error;
    *view = live::LiveView::Start({options.serve, options.serveToken}, std::move(d), &error);
    if (!*view) {
        PrintError(error);
        return kExitStartRefused;
    }
    std::printf("Live view: %s\n", (*view)->Url().c_str());
    std::fflush(stdout);
    return kExitOk;
}

void LingerLiveView(const RunOptions& options, const live::LiveView* view, bool (*stop)()) {
    if (!view || options.serveLinger <= 0) return;
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(options.serveLinger);
    while (std::chrono::steady_clock::now() < end && !stop()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace orvane::tools
