// A run of several modules in one process, on one timeline: every module is connected and
// configured first, then every logger started, then every scan started as close together
// as the host can, each start's host time recorded. One thread watches all of them; each
// module ends on its own (target, duration, stream end, lost connection) or all at a stop.
// A module that fails ends the run for that module only. Markers and the status may be
// asked for from other threads while the run goes on.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/acquisition/run_plan.h"
#include "tools/base/host_time.h"
#include "tools/base/json.h"

namespace orvane::tools {

struct LabModule;

class LabRun {
public:
    // `folder` is the run's folder, made and tried (PrepareFolder); each module gets a
    // folder of its name below it.
    LabRun(RunPlan plan, std::string folder);
    ~LabRun();
    LabRun(const LabRun&) = delete;
    LabRun& operator=(const LabRun&) = delete;

    // Connects, configures and starts every module it can. False when none started.
    bool Start();
    // Watches until every module ended, or until `stop` returns true (which ends the
    // ones still logging). `tick` is called about every 20 ms between polls.
    void Watch(const std::function<bool()>& stop, const std::function<void()>& tick);
    // Writes the run's metadata for the last time. The run is over after it.
    void Finish();

    // Sets a marker at the count of every module now; its JSON (text, time, positions),
    // or an error text when the run is over or the text empty. Any thread.
    bool Mark(const std::string& text, Json* marker, std::string* error);
    // The state of every module now, the markers, and the outcome once the run is over.
    // Any thread.
    Json Status() const;
    // The summary, once the run is over: as JSON, and as text on standard output.
    Json Summary() const;
    void PrintSummary() const;
    // A progress line: each module's scans and rate.
    std::string ProgressLine() const;

    // 0 when every module did its run; else the exit code of the first one that did not.
    int ExitCode() const;
    bool over() const { return over_.load(); }
    // True once Start was called: from then on the run comes to be over.
    bool begun() const { return begun_.load(); }
    // True once Start returned: every module logs, or has failed to start.
    bool started() const { return started_.load(); }
    const std::string& folder() const { return folder_; }
    const std::string& metadataPath() const { return metadataPath_; }
    // The modules' addresses with their command ports ("127.0.0.2:9999").
    std::vector<std::string> Endpoints() const;

private:
    Json MetadataJson() const;  // with mutex_ held
    void WriteMetadata();       // with mutex_ held
    // Stops the module's logger and writes its end; the run's lock is not held.
    void EndModule(LabModule* module);
    Json ModuleStatus(const LabModule& module) const;

    RunPlan plan_;
    RunClock clock_;  // the run's one clock, from its construction
    std::string folder_, metadataPath_, startTime_, endTime_;
    mutable std::mutex mutex_;  // guards the modules' state, the markers and the end
    std::vector<std::unique_ptr<LabModule>> modules_;
    Json markers_ = Json::Array();
    double seconds_ = 0.0;
    std::atomic<bool> over_{false};
    std::atomic<bool> begun_{false};
    std::atomic<bool> started_{false};
};

}  // namespace orvane::tools
