// orvane-log run with one module, one stage after another: connect (the folder, the module,
// the live view), configure the scan, log and watch until the target, the duration or
// Ctrl-C, end (stop through the library so every file is closed, end the files on a whole
// scan, count and check them), then report. Each stage takes its part of the run's plan and
// hands its result on.
#include "tools/cli/run_road.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>

#include "OrvaneLogger/orvane.h"
#include "platform/programs.h"
#include "tools/acquisition/command_guard.h"
#include "tools/acquisition/configure_scan.h"
#include "tools/acquisition/file_splits.h"
#include "tools/acquisition/module_codes.h"
#include "tools/acquisition/module_count.h"
#include "tools/acquisition/module_session.h"
#include "tools/acquisition/progress_output.h"
#include "tools/acquisition/run_folder.h"
#include "tools/acquisition/run_health.h"
#include "tools/acquisition/run_steps.h"
#include "tools/acquisition/run_summary.h"
#include "tools/acquisition/run_watch.h"
#include "tools/acquisition/stage_plan.h"
#include "tools/acquisition/typed_markers.h"
#include "tools/base/exit_codes.h"
#include "tools/base/host_time.h"
#include "tools/base/interrupt.h"
#include "tools/base/messages.h"
#include "tools/base/version.h"
#include "tools/records/run_metadata.h"
#include "tools/records/whole_scans.h"
#include "tools/views/run_live_view.h"

namespace fs = std::filesystem;

namespace orvane::tools {

namespace {

// The library writes its diagnostic log to D:\Debug\execption.txt, and only when that folder
// exists. Pointing its drive root into the run's folder and making the folder there keeps
// the log with the run. Must happen before the first connection: the library's threads read
// the drive root.
bool PrepareLibraryLog(const std::string& folder, std::string* logPath, std::string* error) {
    const fs::path root = fs::path(folder) / "orvane-library-log";
    std::error_code code;
    fs::create_directories(root / "d" / "Debug", code);
    if (code) {
        *error = "cannot make the folder for the library's log: " + code.message();
        return false;
    }
    platform::SetEnvironment("ORVANE_DRIVE_ROOT", root.string().c_str());
    *logPath = platform::NativePath("D:\\Debug\\execption.txt");
    return true;
}

// What the connect stage hands on: how far the run came before logging.
struct Connected {
    std::string folder;            // the run's folder, native and absolute, once prepared
    std::string made;              // the outermost folder the run made; empty when it was there
    std::string tag;               // the module's file tag, once connected
    std::string libraryLog;        // where the library's log goes, with --library-log
    std::set<std::string> before;  // files of earlier runs in the folder
    bool logging = false;
};

// The run's folder and the library's log in it, before the module is reached.
bool PrepareRunFolder(const ConnectPlan& plan, Connected* connected) {
    std::string error;
    if (!PrepareFolder(plan.folder, &connected->folder, &error, &connected->made) ||
        (plan.libraryLog &&
         !PrepareLibraryLog(connected->folder, &connected->libraryLog, &error))) {
        PrintError(error);
        return false;
    }
    return true;
}

// Connect: the module, and the files already in the run's folder.
int Connect(const ConnectPlan& plan, ModuleSession* session, Connected* connected) {
    const int code = session->Open(plan.module, true);
    if (code != kExitOk) return code;
    connected->tag = FileTagForAddress(session->address());
    // Files already in the folder belong to earlier runs.
    for (const SampleFile& file : FindSampleFiles(connected->folder, connected->tag)) {
        connected->before.insert(file.path);
    }
    return kExitOk;
}

// Connects, opens the live view and configures and starts the scan; `connected` says how
// far it came. kExitOk when logging runs, else the exit code after printing why not.
int StartRun(const ModuleRunPlan& plan, ModuleSession* session, const LiveRun& live,
             RunLiveView* view, Connected* connected) {
    const std::string error = RunLiveView::Problem(plan.serve);
    if (!error.empty()) {
        PrintError(error);
        return kExitBadArguments;
    }
    if (!PrepareRunFolder(plan.connect, connected)) return kExitStartRefused;
    // Ctrl-C during a command to the module cuts the wait short.
    CommandGuard guard(*session);
    int code = Connect(plan.connect, session, connected);
    if (code != kExitOk) return code;
    // A watcher in another thread (the live view) reads the run through `live`.
    code = view->Open(plan.serve, live);
    if (code != kExitOk) return code;
    code = StartLogging(*session, plan.configure, connected->folder);
    if (code == kExitOk) connected->logging = true;
    return code;
}

// The run's metadata file while the run logs: written again as files and markers come,
// from the watching thread and the thread that reads typed lines.
class MetadataFile {
public:
    MetadataFile(RunMetadata metadata, std::string path)
        : metadata_(std::move(metadata)), path_(std::move(path)) {}
    const std::string& path() const { return path_; }
    // Writes the file; a warning when it cannot.
    void Write() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::string error;
        if (!WriteMetadataFile(path_, metadata_, &error)) PrintError("warning: " + error);
    }
    void AddMarker(const ModuleMarker& marker) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (metadata_.markers.type() != Json::Type::kArray) metadata_.markers = Json::Array();
        metadata_.markers.Push(marker.ToJson());
        std::string ignored;
        WriteMetadataFile(path_, metadata_, &ignored);
    }
    void SetFiles(const std::vector<std::string>& files) {
        std::lock_guard<std::mutex> lock(mutex_);
        metadata_.files = files;
        std::string ignored;
        WriteMetadataFile(path_, metadata_, &ignored);
    }
    // Brings the file up to date with what the run's files (below `folder`) hold now, so
    // that a run killed at any moment leaves metadata that says so.
    void Refresh(const std::vector<std::string>& files, const std::string& folder) {
        std::lock_guard<std::mutex> lock(mutex_);
        metadata_.files = files;
        TakeHoldingsFromFiles(folder, &metadata_);
        std::string ignored;
        WriteMetadataFile(path_, metadata_, &ignored);
    }
    // The metadata, once no other thread writes it.
    RunMetadata& metadata() { return metadata_; }

private:
    std::mutex mutex_;
    RunMetadata metadata_;
    std::string path_;
};

// What the log-and-watch stage hands on.
struct Watched {
    WatchResult watch;
    RunState state;
    CountUnwrapper counter;
    ClockReading scanStart;
};

// A line typed during the run marks the count of the moment (the last one read, at most a
// poll old).
std::unique_ptr<TypedMarkers> MarkTypedLines(const RunClock& clock, LiveRun* live,
                                             MetadataFile* file, std::FILE* progressOut) {
    return std::make_unique<TypedMarkers>([=, &clock](const std::string& text) {
        const uint64_t samples = live->Snapshot().samples;
        const ModuleMarker marker{text, samples, clock.Now()};
        live->AddMarker(marker);
        file->AddMarker(marker);
        std::fprintf(progressOut, "\nMarker: \"%s\" at %llu\n", text.c_str(),
                     static_cast<unsigned long long>(samples));
        std::fflush(progressOut);
    });
}

// What the tool says as logging begins (on standard error, with the progress).
void SayLogging(const ModuleRunPlan& plan, const ModuleSession& session,
                const Connected& connected) {
    if (plan.report.quiet) return;
    const ScanShape& shape = plan.watch.shape;
    std::fprintf(stderr, "Logging %d channel%s at %d scans/s from %s into %s (Ctrl-C stops)\n",
                 shape.channels, shape.channels == 1 ? "" : "s", shape.rate,
                 session.Description().c_str(), connected.folder.c_str());
    std::fflush(stderr);
}

// Log and watch: polls the count until the run is to end, with progress on `output`, the
// live state in `live`, the files in the metadata, and typed markers.
void LogAndWatch(const ModuleRunPlan& plan, const ModuleSession& session,
                 const Connected& connected, const RunClock& clock, ModuleCount* moduleCount,
                 ProgressOutput* output, LiveRun* live, MetadataFile* file, Watched* watched) {
    const ScanShape& shape = plan.watch.shape;
    watched->state = InitialState(shape, connected.folder, session.address(), file->path());
    // Progress and messages on standard error; standard output holds the summary alone.
    auto typed = MarkTypedLines(clock, live, file, stderr);
    moduleCount->Start(session.command());
    const double bytesPerSecond =
        shape.packetMode ? 0.0 : static_cast<double>(shape.rate) * shape.channels * 2.0;
    auto refreshed = std::chrono::steady_clock::now();
    watched->watch = Watch(
        session, plan.watch, connected.tag, connected.before, &watched->state, &watched->counter,
        live, [&](const RunState& now) { output->Update(now); },
        [&](const RunState& now) { file->SetFiles(now.files); },
        [&](RunState* now) {
            ReadRunHealth(session.data(), *moduleCount, bytesPerSecond, now);
            // About once a second: the metadata every few seconds.
            const auto time = std::chrono::steady_clock::now();
            if (time - refreshed < kMetadataEvery) return;
            refreshed = time;
            file->Refresh(now->files, connected.folder);
        });
    typed.reset();
}

// End: stops the scan and the acquisition (the library closes the files), asks the module
// for its count of the stopped scan, then ends, counts and checks the files. The
// connections and the embedded module are let go with the session, after the live view:
// the library keeps the acquisition's ring of live samples with its data connection, so
// that a consumer of the live stream still behind gets the rest while the view lingers.
RunOutcome End(const EndPlan& plan, const Connected& connected, ModuleSession* session,
               ModuleCount* moduleCount, MetadataFile* file, Watched* watched) {
    RunMetadata* metadata = &file->metadata();
    moduleCount->Stop();
    StopLogger(session->command(), session->data());
    uint32_t count = 0;
    if (GetTCPReceivedCnt(session->data(), &count) >= 0) watched->counter.Update(count);
    RunEnd end;
    end.moduleCounted = moduleCount->ReadNow();
    end.folder = connected.folder;
    end.tag = connected.tag;
    end.metadataPath = file->path();
    end.libraryLogPath = connected.libraryLog;
    end.description = session->Description();
    end.before = connected.before;
    end.received = watched->counter.total();
    end.embedded = session->embedded();
    end.moduleCount = moduleCount;
    end.lostRanges = session->embeddedModule().LostRanges();
    end.fileReasons = FileReasons(session->data());

    RunOutcome outcome = EndOfRun(plan, watched->watch, end, metadata, &watched->state);
    // The timeline from the scan's start (no sample yet) to the count at the stop.
    const double scanStart = watched->scanStart.utcSeconds;
    const double stopped =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - watched->watch.start)
            .count();
    metadata->timeline.insert(metadata->timeline.begin(), {0, scanStart, 0.0});
    AddTimelinePoint(&metadata->timeline, watched->counter.total(), {scanStart + stopped, stopped},
                     true);
    outcome.metadata.timeline = metadata->timeline;
    return outcome;
}

// The one JSON object of a run that ended before logging began.
void PrintEarlyJson(int code, const Connected& start) {
    Json json = Json::Object();
    json.Set("format", kRunFormat);
    json.Set("stopped", code == kExitInterrupted ? Json("interrupted") : Json());
    json.Set("folder", start.made.empty() && !start.folder.empty() ? Json(start.folder) : Json());
    json.Set("error", LastError());
    json.Set("exit_code", code);
    std::printf("%s\n", json.Write(2).c_str());
    std::fflush(stdout);
}

// Report: the summary on standard output (text or JSON) and the reason for a failing exit
// code on standard error.
void Report(const ReportPlan& plan, const RunOutcome& outcome, const std::string& description) {
    if (plan.json) {
        std::printf("%s\n", SummaryJson(outcome).Write(2).c_str());
        std::fflush(stdout);
    } else {
        PrintSummary(outcome);
    }
    PrintExitReason(outcome, plan.unit, description);
}

int LogRun(const ModuleRunPlan& plan, Connected* connected) {
    ModuleSession session;
    LiveRun live;
    RunLiveView view;
    int code = StartRun(plan, &session, live, &view, connected);
    if (code != kExitOk) return code;
    const RunClock clock;
    Watched watched;
    watched.scanStart = clock.Now();
    const std::time_t startTime = std::time(nullptr);
    RunMetadata metadata = StartMetadata(plan.configure, plan.commandLine, session, startTime);
    metadata.moduleCodes = ReadModuleCodes(session, plan.configure.shape.channels);
    metadata.scanStart = watched.scanStart;
    metadata.hasScanStart = true;
    MetadataFile file(metadata, NewMetadataPath(connected->folder, startTime));
    file.Write();
    view.Serve({metadata, file.path(), connected->libraryLog, connected->folder, connected->tag,
                connected->before, plan.serve.scale, session.data()});

    SayLogging(plan, session, *connected);
    ProgressOutput output(plan.report.quiet, stderr);
    ModuleCount moduleCount;
    LogAndWatch(plan, session, *connected, clock, &moduleCount, &output, &live, &file, &watched);
    const std::string description = session.Description();
    const RunOutcome outcome = End(plan.end, *connected, &session, &moduleCount, &file, &watched);
    live.Publish(watched.state);
    output.Update(watched.state, true);
    output.Finish();
    file.Write();
    view.Finish(SummaryJson(outcome));
    Report(plan.report, outcome, description);
    view.Linger(plan.serve);
    return outcome.exitCode;
}

}  // namespace

int LogOneModule(const RunOptions& options) {
    const ModuleRunPlan plan = PlanModuleRun(options);
    Connected connected;
    const int code = LogRun(plan, &connected);
    if (!connected.logging) {
        // Nothing was logged: what the tool made for the run goes again.
        RemoveUnusedFolder(connected.folder, connected.made, connected.tag);
        if (plan.report.json) PrintEarlyJson(code, connected);
    }
    return code;
}

}  // namespace orvane::tools
