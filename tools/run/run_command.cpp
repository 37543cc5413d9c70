// orvane-log run: the main job. Prepare the folder, connect, configure the scan, log until
// the target, the duration or Ctrl-C, stop through the library so every file is closed, end
// the files on a whole scan, then write the run's metadata and summarise (and, with the
// embedded module, check every sample).
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <set>

#include "OrvaneLogger/orvane.h"
#include "platform/programs.h"
#include "tools/shared/commands.h"
#include "tools/shared/exit_codes.h"
#include "tools/shared/interrupt.h"
#include "tools/run/command_guard.h"
#include "tools/run/module_session.h"
#include "tools/run/progress_output.h"
#include "tools/run/run_folder.h"
#include "tools/run/run_live_view.h"
#include "tools/run/run_metadata.h"
#include "tools/run/run_summary.h"
#include "tools/run/run_watch.h"
#include "tools/shared/version.h"
#include "tools/run/whole_scans.h"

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

RunMetadata StartMetadata(const RunOptions& options, const ModuleSession& session,
                          std::time_t start) {
    RunMetadata m;
    m.libraryVersion = LibraryVersion();
    m.address = session.address();
    m.identity = session.Identity();
    m.channels = options.channels;
    m.rate = options.rate;
    m.gain = options.gain;
    m.trigger = options.trigger;
    m.scanMode = options.scanMode;
    m.acqMode = options.acqMode;
    m.packetMode = options.packetMode();
    m.folderMode = options.folderMode;
    m.fileMinutes = options.fileMinutes;
    m.startTime = LocalIsoTime(start);
    m.tool = ToolVersion();
    m.commandLine = options.commandLine;
    m.requestedSeconds = options.seconds;
    m.targetScans = options.TargetScans();
    return m;
}

// The files' counts into the metadata. Where the tool ended the run, a begun scan is cut;
// where the stream ended, a partial scan is kept and counted.
void CountFiles(const RunOptions& options, uint64_t received, uint64_t bytes, RunMetadata* m) {
    if (options.packetMode()) {
        m->samples = m->scans = received;
        return;
    }
    const uint64_t channels = static_cast<uint64_t>(options.channels);
    m->samples = bytes / 2;
    m->scans = m->samples / channels;
    m->partialScanSamples = m->samples % channels;
}

RunState InitialState(const RunOptions& options, const std::string& folder,
                      const std::string& address, const std::string& metadataPath) {
    RunState state;
    state.folder = folder;
    state.address = address;
    state.metadataPath = metadataPath;
    state.channels = options.channels;
    state.packetMode = options.packetMode();
    state.requestedRate = options.rate;
    state.targetScans = options.TargetScans();
    state.durationSeconds = options.seconds;
    return state;
}

// A run that got nothing, and one in which the samples stopped for a while, say so.
void AddNoDataWarnings(const RunOptions& options, const WatchResult& watch,
                       const std::string& description, RunOutcome* outcome) {
    if (outcome->received == 0 && watch.reason == StopReason::kInterrupted) {
        // Stopped before anything could come: nothing to warn of.
    } else if (outcome->received == 0) {
        outcome->warnings.push_back("no samples were received: " + description +
                                    " sent nothing (is it sending to another host?)");
    } else if (watch.longestGapSeconds >= options.stallSeconds) {
        char text[160];
        std::snprintf(text, sizeof text, "no samples came for %.1f s at one time",
                      watch.longestGapSeconds);
        outcome->warnings.push_back(text);
    }
}

// The reason for a failing exit code, on standard error.
void PrintExitReason(const RunOutcome& outcome, const std::string& unit,
                     const std::string& description) {
    switch (outcome.exitCode) {
        case kExitFailure:
            PrintError("the library lost the data connection of " + description);
            break;
        case kExitNoData:
            PrintError("no " + unit + " were received from " + description);
            break;
        case kExitEndedEarly:
            PrintError("the acquisition ended after " + std::to_string(outcome.received) + " " +
                       unit + ": " + description +
                       " stopped sending or dropped the connection; the files hold what arrived");
            break;
        default:
            break;
    }
}

// Where the tool ended the run, the files end on a whole scan (and on a target the tool
// kept); then their counts go into the metadata.
void EndTheFiles(const RunOptions& options, StopReason reason, RunOutcome* outcome,
                 RunMetadata* metadata) {
    const bool toolEnded = reason == StopReason::kTarget || reason == StopReason::kDuration ||
                           reason == StopReason::kInterrupted;
    const uint64_t maxScans = toolEnded ? options.TargetScans() : 0;
    std::string error;
    if (toolEnded && !options.packetMode() &&
        !CutToWholeScans(&outcome->files, options.channels, maxScans, &metadata->cutSamples,
                         &error)) {
        outcome->warnings.push_back(error);
    }
    for (const SampleFile& file : outcome->files) outcome->bytes += file.bytes;
    CountFiles(options, outcome->received, outcome->bytes, metadata);
    std::vector<std::string> paths;
    std::vector<uint64_t> sizes;
    for (const SampleFile& file : outcome->files) {
        paths.push_back(RelativeTo(file.path, outcome->folder));
        sizes.push_back(file.bytes);
    }
    metadata->fileDetails = DetailsOf(paths, sizes);
}

// The files against the count received and, with the embedded module, against its stream.
void AddChecks(const RunOptions& options, const RunMetadata& metadata, bool embedded,
               RunOutcome* outcome) {
    outcome->checks.push_back(CheckAgainstCount(metadata.samples, outcome->received,
                                                metadata.cutSamples, options.packetMode()));
    // Nothing received and nothing in the files: there is nothing to compare.
    if (!embedded || (outcome->received == 0 && outcome->bytes == 0)) return;
    std::vector<std::string> paths;
    for (const SampleFile& file : outcome->files) paths.push_back(file.path);
    outcome->checks.push_back(
        CheckAgainstModule(paths, options.channels, options.packetMode(), outcome->received));
}

int ExitCodeOf(StopReason reason, const RunOutcome& outcome) {
    if (reason == StopReason::kLost) return kExitFailure;
    for (const CheckReport& check : outcome.checks) {
        if (!check.passed) return kExitVerifyFailed;
    }
    // An interrupt has one code whenever it comes; the summary tells what was logged.
    if (reason == StopReason::kInterrupted) return kExitInterrupted;
    if (outcome.received == 0) return kExitNoData;
    if (reason == StopReason::kEnded) return kExitEndedEarly;
    return kExitOk;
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
    const std::time_t startTime = std::time(nullptr);
    RunMetadata metadata = StartMetadata(options, session, startTime);
    const std::string metadataPath = NewMetadataPath(folder, startTime);
    if (!WriteMetadataFile(metadataPath, metadata, &error)) PrintError("warning: " + error);
    view.Serve({metadata, metadataPath, libraryLog, folder, tag, before});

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
    const WatchResult watch = Watch(
        session, options, tag, before, &state, &counter, &live,
        [&](const RunState& now) { output.Update(now); },
        [&](const RunState& now) {
            metadata.files = now.files;
            WriteMetadataFile(metadataPath, metadata, &error);
        });

    // Stop the scan and the acquisition (the library closes the files), then let go of the
    // connections and the embedded module.
    StopLogger(session.command(), session.data());
    uint32_t count = 0;
    if (GetTCPReceivedCnt(session.data(), &count) >= 0) counter.Update(count);
    const bool embedded = session.embedded();
    const std::string description = session.Description();
    session.Close();

    RunOutcome outcome;
    outcome.stopped = ReasonText(watch.reason);
    outcome.folder = folder;
    outcome.metadataPath = metadataPath;
    outcome.libraryLogPath = libraryLog;
    outcome.received = counter.total();
    outcome.files = FindSampleFiles(folder, tag, before);
    EndTheFiles(options, watch.reason, &outcome, &metadata);

    state.samples = outcome.received;
    state.scans = metadata.scans;
    state.phase = RunPhase::kEnded;
    state.endReason = outcome.stopped;
    state.files.clear();
    for (const SampleFile& file : outcome.files)
        state.files.push_back(RelativeTo(file.path, folder));
    live.Publish(state);
    output.Update(state, true);
    output.Finish();
    // The times to the end of the stop, which the last samples may have come within.
    const auto end = std::chrono::steady_clock::now();
    outcome.seconds = std::chrono::duration<double>(end - watch.start).count();
    outcome.dataSeconds =
        watch.haveFirst ? std::chrono::duration<double>(end - watch.firstSample).count() : 0.0;

    AddNoDataWarnings(options, watch, description, &outcome);
    AddChecks(options, metadata, embedded, &outcome);
    metadata.files = state.files;
    metadata.endTime = LocalIsoTime(std::time(nullptr));
    metadata.endReason = outcome.stopped;
    if (watch.haveFirst) metadata.firstSampleTime = LocalIsoTimeMicro(watch.firstSampleHostTime);
    metadata.timeline = watch.timeline;
    if (outcome.dataSeconds > 0) metadata.measuredRate = metadata.scans / outcome.dataSeconds;
    outcome.exitCode = ExitCodeOf(watch.reason, outcome);
    metadata.checks = Json::Array();
    for (const CheckReport& check : outcome.checks) {
        if (check.made) metadata.checks.Push(check.ToJson());
    }
    metadata.exitCode = outcome.exitCode;
    outcome.metadata = metadata;
    if (!WriteMetadataFile(metadataPath, metadata, &error)) PrintError("warning: " + error);
    view.Finish(metadata);

    if (options.json) {
        std::printf("%s\n", SummaryJson(outcome).Write(2).c_str());
        std::fflush(stdout);
    } else {
        PrintSummary(outcome);
    }
    PrintExitReason(outcome, options.packetMode() ? "packets" : "samples", description);
    view.Linger(options);
    return outcome.exitCode;
}

}  // namespace

int RunLogging(const RunOptions& options) {
    CatchInterrupts();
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
