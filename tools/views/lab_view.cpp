/*
 * Puts a single run behind an HTTP server: Open hands the run to a registry, starts a server over
 * that registry and passes back the stop flag the registry returns. Without a serve address
 * nothing is created, and lingering and destruction then have nothing to do.
 */
#include "tools/views/lab_view.h"

#include <cstdio>

#include "tools/acquisition/lab_run.h"
#include "tools/base/exit_codes.h"
#include "tools/base/interrupt.h"
#include "tools/base/messages.h"
#include "tools/http/access_token.h"
#include "tools/http/serve_address.h"
#include "tools/views/run_registry.h"
#include "tools/views/service_server.h"

namespace orvane::tools {

struct LabView::Impl {
    std::unique_ptr<RunRegistry> runs;
    // Built on the registry, so it is declared after it and destroyed first.
    std::unique_ptr<ServiceServer> server;
};

LabView::LabView() : impl_(std::make_unique<Impl>()) {}

LabView::~LabView() {
    if (impl_->server) impl_->server->Stop();
}

int LabView::Open(const RunOptions& options, std::shared_ptr<LabRun> run,
                  std::shared_ptr<std::atomic<bool>>* stop) {
    if (options.serve.empty()) return kExitOk;
    live::ServeOptions serve;
    std::string error;
    live::ParseServeAddress(options.serve, &serve.address, &error);
    serve.token = options.serveToken;
    // A host other than loopback is not served without a token: one is made when the options give
    // none.
    const bool madeToken = serve.token.empty() && !live::IsLoopback(serve.address.host);
    if (madeToken) serve.token = live::GenerateToken();
    impl_->runs = std::make_unique<RunRegistry>(run->folder(), options);
    *stop = impl_->runs->Adopt(std::move(run));
    impl_->server = std::make_unique<ServiceServer>(*impl_->runs);
    if (!impl_->server->Start(serve, &error)) {
        PrintError(error);
        return kExitStartRefused;
    }
    std::string url = live::BrowserUrl(serve.address.host, impl_->server->port());
    // Only a token made here is shown; one from the options is not echoed.
    if (madeToken) url += "?token=" + serve.token;
    std::fprintf(stderr, "Live view: %s\n", url.c_str());
    std::fflush(stderr);
    return kExitOk;
}

void LabView::Linger(const RunOptions& options) const {
    if (impl_->server) WaitUnlessInterrupted(options.serveLinger);
}

}  // namespace orvane::tools
