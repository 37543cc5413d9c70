#include "tools/acquisition/run_steps.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "tools/acquisition/run_health.h"
#include "tools/base/exit_codes.h"
#include "tools/base/messages.h"
#include "tools/base/version.h"
#include "tools/records/sample_files.h"
#include "tools/records/whole_scans.h"

namespace fs = std::filesystem;

namespace orvane::tools {

RunMetadata StartMetadata(const ConfigurePlan& plan, const std::vector<std::string>& commandLine,
                          const ModuleSession& session, std::time_t start) {
    RunMetadata m;
    m.libraryVersion = LibraryVersion();
    m.address = session.address();
    m.identity = session.Identity();
    m.channels = plan.shape.channels;
    m.rate = plan.shape.rate;
    m.gain = plan.gain;
    m.trigger = plan.trigger;
    m.scanMode = plan.scanMode;
    m.acqMode = plan.acqMode;
    m.packetMode = plan.shape.packetMode;
    m.folderMode = plan.folderMode;
    m.fileMinutes = plan.fileMinutes;
    m.fileMib = plan.fileMib;
    m.startTime = LocalIsoTime(start);
    m.tool = ToolVersion();
    m.commandLine = commandLine;
    m.requestedSeconds = plan.shape.seconds;
    m.targetScans = plan.shape.targetScans;
    m.channelScales = plan.scales;
    return m;
}

RunState InitialState(const ScanShape& shape, const std::string& folder, const std::string& address,
                      const std::string& metadataPath) {
    RunState state;
    state.folder = folder;
    state.address = address;
    state.metadataPath = metadataPath;
    state.channels = shape.channels;
    state.packetMode = shape.packetMode;
    state.requestedRate = shape.rate;
    state.targetScans = shape.targetScans;
    state.durationSeconds = shape.seconds;
    return state;
}

namespace {

// The files' counts into the metadata. Where the tool ended the run, a begun scan is cut;
// where the stream ended, a partial scan is kept and counted.
void CountFiles(const ScanShape& shape, uint64_t received, uint64_t bytes, RunMetadata* m) {
    if (shape.packetMode) {
        m->samples = m->scans = received;
        return;
    }
    const uint64_t channels = static_cast<uint64_t>(shape.channels);
    m->samples = bytes / 2;
    m->scans = m->samples / channels;
    m->partialScanSamples = m->samples % channels;
}

// A run that got nothing, and one in which the samples stopped for a while, say so.
void AddNoDataWarnings(const EndPlan& plan, const WatchResult& watch,
                       const std::string& description, RunOutcome* outcome) {
    if (outcome->received == 0 &&
        (watch.reason == StopReason::kInterrupted || watch.reason == StopReason::kStopped)) {
        // Stopped before anything could come: nothing to warn of.
    } else if (outcome->received == 0) {
        outcome->warnings.push_back("no samples were received: " + description +
                                    " sent nothing (is it sending to another host?)");
    } else if (watch.longestGapSeconds >= plan.stallSeconds) {
        char text[160];
        std::snprintf(text, sizeof text, "no samples came for %.1f s at one time",
                      watch.longestGapSeconds);
        outcome->warnings.emplace_back(text);
    }
}

// Where the tool ended the run, the files end on a whole scan (and on a target the tool
// kept); then their counts go into the metadata.
void EndTheFiles(const ScanShape& shape, StopReason reason,
                 const std::map<std::string, std::string>& fileReasons, RunOutcome* outcome,
                 RunMetadata* metadata) {
    const bool toolEnded = reason == StopReason::kTarget || reason == StopReason::kDuration ||
                           reason == StopReason::kInterrupted || reason == StopReason::kStopped;
    const uint64_t maxScans = toolEnded ? shape.targetScans : 0;
    std::string error;
    if (toolEnded && !shape.packetMode &&
        !CutToWholeScans(&outcome->files, shape.channels, maxScans, &metadata->cutSamples,
                         &error)) {
        outcome->warnings.push_back(error);
    }
    for (const SampleFile& file : outcome->files) outcome->bytes += file.bytes;
    CountFiles(shape, outcome->received, outcome->bytes, metadata);
    std::vector<std::string> paths;
    std::vector<uint64_t> sizes;
    for (const SampleFile& file : outcome->files) {
        paths.push_back(RelativeTo(file.path, outcome->folder));
        sizes.push_back(file.bytes);
    }
    metadata->fileDetails = DetailsOf(paths, sizes);
    for (FileDetail& detail : metadata->fileDetails) {
        const auto found = fileReasons.find(fs::path(detail.path).filename().string());
        if (found != fileReasons.end()) detail.reason = found->second;
    }
}

// The files against the count received and, with the embedded module, against its stream.
void AddChecks(const ScanShape& shape, const RunMetadata& metadata, bool embedded,
               const std::vector<std::pair<uint64_t, uint64_t>>& lost, RunOutcome* outcome) {
    // The files stopped where the disk did: they hold less than was received, by design.
    if (!outcome->writerError.empty()) return;
    outcome->checks.push_back(CheckAgainstCount(metadata.samples, outcome->received,
                                                metadata.cutSamples, shape.packetMode));
    // Nothing received and nothing in the files: there is nothing to compare.
    if (!embedded || (outcome->received == 0 && outcome->bytes == 0)) return;
    std::vector<std::string> paths;
    for (const SampleFile& file : outcome->files) paths.push_back(file.path);
    outcome->checks.push_back(
        CheckAgainstModule(paths, shape.channels, shape.packetMode, outcome->received, lost));
}

// A loss, and a loss that could not be measured, are said in the summary.
void AddLossWarnings(const RunState& state, const std::string& unit, RunOutcome* outcome) {
    if (state.lossMeasured && state.samplesLost > 0) {
        outcome->warnings.push_back("the module lost " + std::to_string(state.samplesLost) + " " +
                                    unit + ": it acquired " + std::to_string(state.moduleAcquired) +
                                    ", " + std::to_string(state.samples) + " arrived");
    } else if (!state.lossMeasured) {
        outcome->warnings.push_back(state.lossNote + ": no loss could be measured");
    }
}

// `m` is the run's metadata as it ends; `libraryTarget` the target the module and the
// library were given (0: none).
int ExitCodeOf(StopReason reason, const RunOutcome& outcome, const RunMetadata& m,
               uint64_t libraryTarget) {
    if (reason == StopReason::kLost || reason == StopReason::kWriteFailed) return kExitFailure;
    if (reason == StopReason::kDiskFull) return kExitDiskFull;
    for (const CheckReport& check : outcome.checks) {
        if (!check.passed) return kExitVerifyFailed;
    }
    // An interrupt has one code whenever it comes; the summary tells what was logged.
    if (reason == StopReason::kInterrupted) return kExitInterrupted;
    if (outcome.received == 0) return kExitNoData;
    const bool lost = m.lossMeasured && m.samplesLost > 0;
    // A module that acquired its whole target but lost some of it ends the stream short of
    // the target: the loss is what went wrong, not the module.
    const bool acquiredTheTarget = libraryTarget > 0 && m.moduleAcquired >= libraryTarget;
    if (reason == StopReason::kEnded && !(lost && acquiredTheTarget)) return kExitEndedEarly;
    if (lost) return kExitSamplesLost;
    return kExitOk;
}

}  // namespace

RunOutcome EndOfRun(const EndPlan& plan, const WatchResult& watch, const RunEnd& end,
                    RunMetadata* metadata, RunState* state) {
    RunOutcome outcome;
    outcome.stopped = ReasonText(watch.reason);
    outcome.folder = end.folder;
    outcome.metadataPath = end.metadataPath;
    outcome.libraryLogPath = end.libraryLogPath;
    outcome.received = end.received;
    outcome.writerError = watch.writerError;
    outcome.files = FindSampleFiles(end.folder, end.tag, end.before);
    EndTheFiles(plan.shape, watch.reason, end.fileReasons, &outcome, metadata);
    if (!outcome.writerError.empty()) {
        outcome.warnings.push_back(outcome.writerError + "; the files hold " +
                                   std::to_string(metadata->samples) + " of the " +
                                   std::to_string(outcome.received) +
                                   (plan.shape.packetMode ? " packets" : " samples") + " received");
    }

    state->samples = outcome.received;
    if (end.moduleCount != nullptr) {
        MeasureLoss(*end.moduleCount, end.moduleCounted, LibraryTarget(plan.shape), state);
    } else {
        state->lossMeasured = false;
        state->lossNote = "the module was not asked for its count";
    }
    metadata->moduleCountKnown = state->moduleCountKnown;
    metadata->moduleAcquired = state->moduleAcquired;
    metadata->lossMeasured = state->lossMeasured;
    metadata->samplesLost = state->samplesLost;
    state->scans = metadata->scans;
    state->phase = RunPhase::kEnded;
    state->endReason = outcome.stopped;
    state->files.clear();
    for (const SampleFile& file : outcome.files)
        state->files.push_back(RelativeTo(file.path, end.folder));
    // The times to the end of the stop, which the last samples may have come within.
    const auto now = std::chrono::steady_clock::now();
    outcome.seconds = std::chrono::duration<double>(now - watch.start).count();
    outcome.dataSeconds =
        watch.haveFirst ? std::chrono::duration<double>(now - watch.firstSample).count() : 0.0;

    AddNoDataWarnings(plan, watch, end.description, &outcome);
    // A run of several modules does not ask each for its count (yet): nothing to say then.
    if (end.moduleCount != nullptr)
        AddLossWarnings(*state, plan.shape.packetMode ? "packets" : "samples", &outcome);
    AddChecks(plan.shape, *metadata, end.embedded, end.lostRanges, &outcome);
    metadata->files = state->files;
    metadata->endTime = LocalIsoTime(std::time(nullptr));
    metadata->endReason = outcome.stopped;
    if (watch.haveFirst) metadata->firstSampleTime = LocalIsoTimeMicro(watch.firstSampleHostTime);
    metadata->timeline = watch.timeline;
    if (outcome.dataSeconds > 0) metadata->measuredRate = metadata->scans / outcome.dataSeconds;
    outcome.exitCode = ExitCodeOf(watch.reason, outcome, *metadata, LibraryTarget(plan.shape));
    metadata->checks = Json::Array();
    for (const CheckReport& check : outcome.checks) {
        if (check.made) metadata->checks.Push(check.ToJson());
    }
    metadata->exitCode = outcome.exitCode;
    outcome.metadata = *metadata;
    return outcome;
}

void PrintExitReason(const RunOutcome& outcome, const std::string& unit,
                     const std::string& description) {
    switch (outcome.exitCode) {
        case kExitFailure:
            PrintError(outcome.writerError.empty()
                           ? "the library lost the data connection of " + description
                           : outcome.writerError + "; the files hold what was written");
            break;
        case kExitDiskFull:
            PrintError(outcome.writerError + "; the files hold " +
                       std::to_string(outcome.metadata.samples) + " " + unit + " of the " +
                       std::to_string(outcome.received) + " received");
            break;
        case kExitSamplesLost:
            PrintError(description +
                       " lost samples that it acquired (see the summary); the "
                       "files hold what arrived");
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

}  // namespace orvane::tools
