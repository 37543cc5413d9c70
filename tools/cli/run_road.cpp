// orvane-log run: the main job. Prepare the folder, connect, configure the scan, log until
// the target, the duration or Ctrl-C, stop through the library so every file is closed, end
// the files on a whole scan, then write the run's metadata and summarise (and, with the
// embedded module, check every sample).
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
#include "tools/acquisition/library_lock.h"
#include "tools/acquisition/module_count.h"
#include "tools/acquisition/module_session.h"
#include "tools/acquisition/progress_output.h"
#include "tools/acquisition/run_folder.h"
#include "tools/acquisition/run_health.h"
#include "tools/acquisition/run_steps.h"
#include "tools/acquisition/run_summary.h"
#include "tools/acquisition/run_watch.h"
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

// What a run got as far as, for the end of one that never began logging.
struct RunStart {
    std::string folder;  // the run's folder, native and absolute, once prepared
    std::string made;    // the outermost folder the run made; empty when it was there
    std::string tag;     // the module's file tag, once connected
    bool logging = false;
};

// Prepares, connects and starts logging; `start` says how far it came. Returns kExitOk
// when logging runs, else the exit code after printing why not.
int StartRun(const RunOptions& options, ModuleSession* session, LiveRun* live, RunLiveView* view,
             std::string* libraryLog, std::set<std::string>* before, RunStart* start) {
    std::string error = RunLiveView::Problem(options);
    if (!error.empty()) {
        PrintError(error);
        return kExitBadArguments;
    }
    if (!PrepareFolder(options.folder, &start->folder, &error, &start->made) ||
        (options.libraryLog && !PrepareLibraryLog(start->folder, libraryLog, &error))) {
        PrintError(error);
        return kExitStartRefused;
    }
    // Ctrl-C during a command to the module cuts the wait short.
    CommandGuard guard(*session);
    int code = session->Open(options.module, true);
    if (code != kExitOk) return code;
    start->tag = FileTagForAddress(session->address());
    // Files already in the folder belong to earlier runs.
    for (const SampleFile& file : FindSampleFiles(start->folder, start->tag)) {
        before->insert(file.path);
    }
    // A watcher in another thread (the live view) reads the run through `live`.
    code = view->Open(options, *live);
    if (code != kExitOk) return code;
    code = StartLogging(*session, options, start->folder);
    if (code == kExitOk) start->logging = true;
    return code;
}

// The one JSON object of a run that ended before logging began.
void PrintEarlyJson(int code, const RunStart& start) {
    Json json = Json::Object();
    json.Set("format", kRunFormat);
    json.Set("stopped", code == kExitInterrupted ? Json("interrupted") : Json());
    json.Set("folder", start.made.empty() && !start.folder.empty() ? Json(start.folder) : Json());
    json.Set("error", LastError());
    json.Set("exit_code", code);
    std::printf("%s\n", json.Write(2).c_str());
    std::fflush(stdout);
}

int LogRun(const RunOptions& options, RunStart* start) {
    std::string error, libraryLog;
    ModuleSession session;
    LiveRun live;
    RunLiveView view;
    std::set<std::string> before;  // files of earlier runs in the folder
    int code = StartRun(options, &session, &live, &view, &libraryLog, &before, start);
    if (code != kExitOk) return code;
    const std::string& folder = start->folder;
    const std::string& tag = start->tag;
    const RunClock clock;
    const ClockReading scanStart = clock.Now();
    const std::time_t startTime = std::time(nullptr);
    RunMetadata metadata = StartMetadata(options, session, startTime);
    metadata.scanStart = scanStart;
    metadata.hasScanStart = true;
    const std::string metadataPath = NewMetadataPath(folder, startTime);
    if (!WriteMetadataFile(metadataPath, metadata, &error)) PrintError("warning: " + error);
    view.Serve({metadata, metadataPath, libraryLog, folder, tag, before,
                ScaleOf(options.volts, options.unsignedCodes)});

    // Progress and messages on standard error; standard output holds the summary alone.
    std::FILE* progressOut = stderr;
    if (!options.quiet) {
        std::fprintf(progressOut,
                     "Logging %d channel%s at %d scans/s from %s into %s (Ctrl-C stops)\n",
                     options.channels, options.channels == 1 ? "" : "s", options.rate,
                     session.Description().c_str(), folder.c_str());
        std::fflush(progressOut);
    }
    ProgressOutput output(options.quiet, progressOut);
    RunState state = InitialState(options, folder, session.address(), metadataPath);
    CountUnwrapper counter;
    // A line typed during the run marks the count of the moment (the last one read, at
    // most a poll old).
    std::mutex metadataMutex;
    auto typed = std::make_unique<TypedMarkers>([&](const std::string& text) {
        const uint64_t samples = live.Snapshot().samples;
        const ModuleMarker marker{text, samples, clock.Now()};
        live.AddMarker(marker);
        std::lock_guard<std::mutex> lock(metadataMutex);
        if (metadata.markers.type() != Json::Type::kArray) metadata.markers = Json::Array();
        metadata.markers.Push(marker.ToJson());
        std::string ignored;
        WriteMetadataFile(metadataPath, metadata, &ignored);
        std::fprintf(progressOut, "\nMarker: \"%s\" at %llu\n", text.c_str(),
                     static_cast<unsigned long long>(samples));
        std::fflush(progressOut);
    });
    ModuleCount moduleCount;
    moduleCount.Start(session.command());
    const double bytesPerSecond =
        options.packetMode() ? 0.0 : static_cast<double>(options.rate) * options.channels * 2.0;
    const WatchResult watch = Watch(
        session, options, tag, before, &state, &counter, &live,
        [&](const RunState& now) { output.Update(now); },
        [&](const RunState& now) {
            std::lock_guard<std::mutex> lock(metadataMutex);
            metadata.files = now.files;
            WriteMetadataFile(metadataPath, metadata, &error);
        },
        [&](RunState* now) { ReadRunHealth(session.data(), moduleCount, bytesPerSecond, now); });
    typed.reset();

    // Stop the scan and the acquisition (the library closes the files), ask the module for
    // its count of the stopped scan, then let go of the connections and the embedded module.
    moduleCount.Stop();
    {
        std::lock_guard<std::mutex> library(LibraryLock());
        StopLogger(session.command(), session.data());
        uint32_t count = 0;
        if (GetTCPReceivedCnt(session.data(), &count) >= 0) counter.Update(count);
    }
    const bool moduleCounted = moduleCount.ReadNow();
    RunEnd end;
    end.folder = folder;
    end.tag = tag;
    end.metadataPath = metadataPath;
    end.libraryLogPath = libraryLog;
    end.description = session.Description();
    end.before = before;
    end.received = counter.total();
    end.embedded = session.embedded();
    end.moduleCount = &moduleCount;
    end.moduleCounted = moduleCounted;
    end.lostRanges = session.embeddedModule().LostRanges();
    session.Close();

    RunOutcome outcome = EndOfRun(options, watch, end, &metadata, &state);
    // The timeline from the scan's start (no sample yet) to the count at the stop.
    const double stopped =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - watch.start).count();
    metadata.timeline.insert(metadata.timeline.begin(), {0, scanStart.utcSeconds, 0.0});
    AddTimelinePoint(&metadata.timeline, counter.total(), {scanStart.utcSeconds + stopped, stopped},
                     true);
    outcome.metadata.timeline = metadata.timeline;
    live.Publish(state);
    output.Update(state, true);
    output.Finish();
    if (!WriteMetadataFile(metadataPath, metadata, &error)) PrintError("warning: " + error);
    view.Finish(SummaryJson(outcome));

    if (options.json) {
        std::printf("%s\n", SummaryJson(outcome).Write(2).c_str());
        std::fflush(stdout);
    } else {
        PrintSummary(outcome);
    }
    PrintExitReason(outcome, options.packetMode() ? "packets" : "samples", end.description);
    view.Linger(options);
    return outcome.exitCode;
}

}  // namespace

int LogOneModule(const RunOptions& options) {
    RunStart start;
    const int code = LogRun(options, &start);
    if (!start.logging) {
        // Nothing was logged: what the tool made for the run goes again.
        RemoveUnusedFolder(start.folder, start.made, start.tag);
        if (options.json) PrintEarlyJson(code, start);
    }
    return code;
}

}  // namespace orvane::tools
