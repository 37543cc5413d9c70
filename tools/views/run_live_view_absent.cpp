// The run command's live view in a build that has none (libmicrohttpd cannot be linked for
// the target): --serve is refused before the module is reached, and the rest does nothing.
#include "tools/views/run_live_view.h"

#include "tools/base/exit_codes.h"
#include "tools/base/live_view_availability.h"

namespace orvane::tools {

struct RunLiveView::Impl {};

RunLiveView::RunLiveView() = default;
RunLiveView::~RunLiveView() = default;

std::string RunLiveView::Problem(const RunOptions& options) {
    if (options.serve.empty()) return "";
    return kNoLiveViewMessage;
}

int RunLiveView::Open(const RunOptions&, const LiveRun&) {
    return kExitOk;
}

void RunLiveView::Serve(live::RunDescription) {}

void RunLiveView::Finish(const Json&) {}

void RunLiveView::Linger(const RunOptions&) const {}

}  // namespace orvane::tools
