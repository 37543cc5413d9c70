#include "tools/views/run_live_view.h"

#include <cstdio>

#include "tools/base/exit_codes.h"
#include "tools/base/interrupt.h"
#include "tools/base/messages.h"
#include "tools/views/live_view.h"

namespace orvane::tools {

struct RunLiveView::Impl {
    std::unique_ptr<live::LiveView> view;
};

RunLiveView::RunLiveView() : impl_(std::make_unique<Impl>()) {}
RunLiveView::~RunLiveView() = default;

std::string RunLiveView::Problem(const ServePlan& plan) {
    if (plan.address.empty()) return "";
    return live::LiveViewOptionsProblem({plan.address, plan.token});
}

int RunLiveView::Open(const ServePlan& plan, const LiveRun& live) {
    if (plan.address.empty()) return kExitOk;
    std::string error;
    impl_->view = live::LiveView::Open({plan.address, plan.token}, live, &error);
    if (!impl_->view) {
        PrintError(error);
        return kExitStartRefused;
    }
    // A message: on standard error, so that standard output holds the summary alone.
    std::fprintf(stderr, "Live view: %s\n", impl_->view->Url().c_str());
    std::fflush(stderr);
    return kExitOk;
}

void RunLiveView::Serve(live::RunDescription description) {
    std::string error;
    if (impl_->view && !impl_->view->Serve(std::move(description), &error)) {
        PrintError("warning: " + error + "; the run goes on without its live view");
    }
}

void RunLiveView::Finish(const Json& summary) {
    if (impl_->view) impl_->view->Finish(summary);
}

void RunLiveView::Linger(const ServePlan& plan) const {
    if (!impl_->view || plan.linger <= 0) return;
    CatchInterrupts();  // a Ctrl-C that ended the run is not one that ends the lingering
    // Said, so that a terminal that shows nothing more does not look hung.
    std::fprintf(stderr, "Live view: serving for %g s more at %s (Ctrl-C ends it)\n", plan.linger,
                 impl_->view->Url().c_str());
    std::fflush(stderr);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(plan.linger);
    while (std::chrono::steady_clock::now() < end && !Interrupted()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace orvane::tools
