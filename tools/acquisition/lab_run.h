// A run of several modules in one process, on one timeline: every module is connected and
// configured first, then every logger started, then every scan started as close together
// as the host can, each start's host time recorded. One thread watches all of them; each
// module ends on its own (target, duration, stream end, lost connection) or all at a stop.
// A module that fails ends the run for that module only. Markers and the status may be
// asked for from other threads while the run goes on: the status is the one the run's own
// threads last published, and a marker waits for no module, file write or start.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tools/acquisition/run_markers.h"
#include "tools/acquisition/run_plan.h"
#include "tools/base/host_time.h"
#include "tools/base/json.h"

namespace orvane::tools {

struct LabModule;

// Where a module's files of the run are, and their shape, for a reader of them.
struct LabModuleFiles {
    std::string folder, tag;
    std::set<std::string> before;  // files that were there before the run
    int channels = 0;
    double rate = 0.0;  // scans per second as asked
    bool packetMode = false;
};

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

    // How many markers the run takes (kDefaultMarkerLimit unless set); before Start.
    void SetMarkerLimit(size_t limit) { markers_.SetLimit(limit); }
    // Why a marker was not set.
    enum class MarkRefusal { kNone, kText, kNotLogging, kFull, kNotWritten };
    // Sets a marker at the count of every module now; its JSON (text, time, positions),
    // or an error text (and why, in `refusal`) when the run is not logging, has its
    // markers, the text is empty or too long, or the marker file cannot be written. Any
    // thread.
    bool Mark(const std::string& text, Json* marker, std::string* error,
              MarkRefusal* refusal = nullptr);
    // Asks every module that logs for a new file, which begins on its next whole scan; the
    // names of the modules asked, or an error text when none logs. Any thread.
    bool Split(Json* modules, std::string* error);
    // Where the files of the module `name` are, once it logs (false before, and for a name
    // the run has not). Any thread.
    bool ModuleFiles(const std::string& name, LabModuleFiles* files) const;
    // The state of every module as last published (at every look at the modules), the
    // last markers and their count, and the outcome once the run is over. Any thread;
    // it waits for nothing the run does.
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
    // The library's data connection of the module named `name` (the first module when
    // empty), whose ring of live samples the live stream reads; -1, with the reason, when
    // there is no such module (`*known` false), it does not log (before its start, after
    // its end), or it logs packets. Any thread.
    int32_t LiveDataSocket(const std::string& name, bool* known, std::string* problem) const;

private:
    Json MetadataJson() const;  // with mutex_ held
    // Brings the run's metadata and its modules' up to date on disk: what the status
    // knows now, and what the sample files hold. The run's lock is held only to read.
    void WriteMetadata();
    // Makes the status that Status gives; with mutex_ held.
    void Publish();
    // Connects and configures the module (without the lock), or fails it.
    void Prepare(LabModule* module, std::time_t start);
    void Fail(LabModule* module, int code, const std::string& why);
    // Starts the module's scan and its watch.
    void BeginScan(LabModule* module, std::time_t start);
    // Stops the module's logger and writes its end; the run's lock is not held.
    // Reads each logging module's write queue and disk about once a second (Watch).
    void ReadHealth();
    void EndModule(LabModule* module);
    Json ModuleStatus(const LabModule& module) const;

    RunPlan plan_;
    RunClock clock_;  // the run's one clock, from its construction
    std::string folder_, metadataPath_, startTime_, endTime_;
    // Guards the modules' state and the end. The run's own threads hold it only while
    // they change or read that state, never while they wait on a module or a file.
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<LabModule>> modules_;
    RunMarkers markers_;
    std::mutex writeMutex_;  // one writer of the metadata files at a time, before mutex_
    mutable std::mutex publishedMutex_;  // guards published_, for the status
    Json published_;
    double seconds_ = 0.0;
    std::atomic<bool> over_{false};
    std::atomic<bool> begun_{false};
    std::atomic<bool> started_{false};
};

}  // namespace orvane::tools
