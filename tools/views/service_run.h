// A run of the service: one this process started (its LabRun and the thread that drives
// it, set by the request that starts it while other requests list, mark and stop it, and
// so read and set only under the run's own lock), or one read from its folder (ended and
// forgotten by this process, or left by the process before it), which only answers with
// its status.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/acquisition/lab_run.h"
#include "tools/base/json.h"

namespace orvane::tools {

struct ServiceRun {
    int id = 0;
    std::vector<std::string> endpoints;  // set before the run is listed
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    // Set as the last thing the run's thread does, and at once for a run without one that
    // this registry drives (a failed start); never for a run another thread drives.
    std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);
    // The status of a run read from its folder; null for a run of this process.
    Json stored;

    // The run, once its folder is made; null while it is being made and for a stored run.
    std::shared_ptr<LabRun> Lab() const;
    void SetLab(std::shared_ptr<LabRun> run);
    // The start is over: `driver` watches the run to its end (an empty thread when the run
    // did not start, or another thread drives it).
    void Started(std::thread driver);

    bool Busy() const;
    // Over, with its thread done: it may leave the registry's memory.
    bool Ended() const;
    // Waits for the end of the run: for its start to be over first (a request is starting
    // it), then for its thread, or for the thread that drives it.
    void Join();
    Json Status() const;

private:
    mutable std::mutex mutex_;  // guards run_, thread_ and started_
    std::condition_variable startedChanged_;
    std::shared_ptr<LabRun> run_;
    std::thread thread_;
    bool started_ = false;
    std::mutex joinMutex_;  // one Join at a time takes the thread
};

}  // namespace orvane::tools
