// The run command's live view (--serve): it listens once the module is connected, before
// anything is sent to it, so that an address that cannot be served stops the run early, and
// answers once logging began. A build without the live view has the same seam, and refuses
// --serve before the module is reached.
#pragma once

#include <memory>
#include <string>

#include "tools/acquisition/run_state.h"
#include "tools/acquisition/stage_plan.h"
#include "tools/base/json.h"
#include "tools/records/run_metadata.h"
#include "tools/views/run_description.h"

namespace orvane::tools {

class RunLiveView {
public:
    RunLiveView();
    ~RunLiveView();
    RunLiveView(const RunLiveView&) = delete;
    RunLiveView& operator=(const RunLiveView&) = delete;

    // Empty when the address and token (--serve, --serve-token) can be served (or are not given),
    // else the message.
    static std::string Problem(const ServePlan& plan);

    // Listens as the plan asks and prints where (nothing without --serve). Returns
    // kExitOk, or the exit code after printing why not. `live` must outlive the view.
    int Open(const ServePlan& plan, const LiveRun& live);
    // Starts answering requests about the run described (nothing when not open).
    void Serve(live::RunDescription description);
    // The run's summary, as --json prints it, once the run has ended.
    void Finish(const Json& summary);
    // Keeps the view up for --serve-linger seconds, or until Ctrl-C.
    void Linger(const ServePlan& plan) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvane::tools
