// The run command's live view in a build that has none (libmicrohttpd cannot be linked for
// the target): --serve is refused before the module is reached, and the rest does nothing.
#include "tools/views/run_live_view.h"

#include "tools/base/exit_codes.h"
#include "tools/base/live_view_availability.h"

namespace orvane::tools {

struct RunLiveView::Impl {};

RunLiveView::RunLiveView() = default;
RunLiveView::~RunLiveView() = default;

std::string RunLiveView::Problem(const ServePlan& plan) {
    if (plan.address.empty()) return "";
    return kNoLiveViewMessage;
}

int RunLiveView::Open(const ServePlan&, const LiveRun&) {
    return kExitOk;
}

void RunLiveView::Serve(live::RunDescription) {}

void RunLiveView::Finish(const Json&) {}

void RunLiveView::Linger(const ServePlan&) const {}

}  // namespace orvane::tools
