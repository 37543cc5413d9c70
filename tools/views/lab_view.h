// The live view of a run of several modules (run --serve): the service's page, API and
// /metrics over this one run, so that every module shows, with marker and stop controls.
// It listens before any module is reached, so that an address that cannot be served stops
// the run early. A build without the live view has the same seam.
#pragma once

#include <atomic>
#include <memory>

#include "tools/acquisition/run_options.h"

namespace orvane::tools {

class LabRun;

class LabView {
public:
    LabView();
    ~LabView();
    LabView(const LabView&) = delete;
    LabView& operator=(const LabView&) = delete;

    // Listens as --serve asks and prints where (nothing without --serve); `*stop` becomes
    // the flag that a stop from the page or the API sets. kExitOk, or the exit code after
    // printing why not.
    int Open(const RunOptions& options, std::shared_ptr<LabRun> run,
             std::shared_ptr<std::atomic<bool>>* stop);
    // Keeps the view up for --serve-linger seconds, or until Ctrl-C.
    void Linger(const RunOptions& options) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvane::tools
