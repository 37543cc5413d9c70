// The live view of a run of several modules in a build without the live view: --serve is
// refused before the run begins (RunLiveView::Problem), so there is nothing to open.
#include "tools/views/lab_view.h"

#include "tools/base/exit_codes.h"

namespace orvane::tools {

struct LabView::Impl {};

LabView::LabView() : impl_(std::make_unique<Impl>()) {}
LabView::~LabView() = default;

int LabView::Open(const RunOptions&, std::shared_ptr<LabRun>, std::shared_ptr<std::atomic<bool>>*) {
    return kExitOk;
}

void LabView::Linger(const RunOptions&) const {}

}  // namespace orvane::tools
