#include "tools/run_live_view.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "tools/commands.h"
#include "tools/exit_codes.h"
#include "tools/interrupt.h"

namespace orvane::tools {

std::string RunLiveViewProblem(const RunOptions& options) {
    if (options.serve.empty()) return "";
    return live::LiveViewOptionsProblem({options.serve, options.serveToken});
}

int OpenRunLiveView(const RunOptions& options, const LiveRun& live,
                    std::unique_ptr<live::LiveView>* view) {
    if (options.serve.empty()) return kExitOk;
    std::string error;
    *view = live::LiveView::Open({options.serve, options.serveToken}, live, &error);
    if (!*view) {
        PrintError(error);
        return kExitStartRefused;
    }
    // On standard error with --json, so that standard output holds the summary alone.
    std::FILE* out = options.json ? stderr : stdout;
    std::fprintf(out, "Live view: %s\n", (*view)->Url().c_str());
    std::fflush(out);
    return kExitOk;
}

void LingerLiveView(const RunOptions& options, const live::LiveView* view) {
    if (!view || options.serveLinger <= 0) return;
    CatchInterrupts();  // a Ctrl-C that ended the run is not one that ends the lingering
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(options.serveLinger);
    while (std::chrono::steady_clock::now() < end && !Interrupted()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace orvane::tools
