#include "tools/run/run_watch.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "OrvaneLogger/orvane.h"
#include "tools/shared/commands.h"
#include "tools/shared/exit_codes.h"
#include "tools/shared/interrupt.h"
#include "tools/run/progress.h"
#include "tools/files/sample_files.h"

namespace orvane::tools {

namespace {

constexpr int32_t kRunPollWaitMs = 1;

// The host's clock in seconds since 1970 UTC.
double HostTime() {
    // The system clock can be set while a run goes on, so this value serves as a timestamp and is
    // not used for measuring durations.
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// With 8 channels, 360000000 scans make 2880000000 samples, which fit; twice as many scans make
// 5760000000, which do not, so the result is 0. Poll compares with TargetScans() itself and so
// still ends such a run on its target.
uint32_t LibraryTarget(const RunOptions& options) {
    const uint64_t scans = options.TargetScans();
    const uint64_t units = options.packetMode() ? scans : scans * options.channels;
    return units <= 0xFFFFFFFFull ? static_cast<uint32_t>(units) : 0;
}

int StartLogging(const ModuleSession& session, const RunOptions& options,
                 const std::string& folder) {
    const std::string during = "configuring " + session.Description();
    if (Interrupted()) return ReportInterrupted(during);
    if (!SetScanParam(session.command(), static_cast<int16_t>(options.channels),
                      static_cast<int16_t>(options.gain), static_cast<int16_t>(options.trigger),
                      options.rate, LibraryTarget(options), static_cast<int16_t>(options.scanMode),
                      static_cast<int16_t>(options.acqMode))) {
        // A command cut short by Ctrl-C fails like one to a module that went away.
        if (Interrupted()) return ReportInterrupted(during);
        // A module that answers a query refused the settings; one that does not is gone.
        int16_t c = 0, g = 0, t = 0, s = 0, a = 0;
        int32_t r = 0;
        uint32_t n = 0;
        if (!GetScanParam(session.command(), &c, &g, &t, &r, &n, &s, &a)) {
            if (Interrupted()) return ReportInterrupted(during);
            PrintError(session.Description() + " does not answer (the scan settings got no reply)");
            return kExitUnreachable;
        }
        PrintError(session.Description() + " did not take the scan settings");
        return kExitStartRefused;
    }
    if (Interrupted()) return ReportInterrupted(during);
    if (!SetlogfolderConfig(session.command(), 0, options.folderMode)) {
        PrintError("the library refused the folder mode");
        return kExitStartRefused;
    }
    // The waiting poll costs a receive at most a millisecond and spares a core.
    SetDataPollWait(options.zeroWaitPoll ? 0 : kRunPollWaitMs);
    std::vector<char> folderText(folder.begin(), folder.end());
    folderText.push_back('\0');
    if (StartLogger(session.command(), session.data(), folderText.data(), options.fileMinutes) !=
        1) {
        if (Interrupted()) return ReportInterrupted(during);
        PrintError("the library refused to start logging from " + session.Description());
        return kExitStartRefused;
    }
    StartQuelmScan(session.command());
    if (Interrupted()) return ReportInterrupted("starting the scan of " + session.Description());
    return kExitOk;
}

const char* ReasonText(StopReason reason) {
    switch (reason) {
        case StopReason::kTarget:
            return "target reached";
        case StopReason::kDuration:
            return "duration over";
        case StopReason::kInterrupted:
            return "interrupted";
        case StopReason::kEnded:
            return "the module stopped sending";
        case StopReason::kLost:
            return "the library lost the data connection";
    }
    return "";
}

namespace {

double SecondsBetween(std::chrono::steady_clock::time_point from,
                      std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace

WatchResult Watch(const ModuleSession& session, const RunOptions& options, const std::string& tag,
                  const std::set<std::string>& before, RunState* state, CountUnwrapper* counter,
                  LiveRun* live, const std::function<void(const RunState&)>& show,
                  const std::function<void(const RunState&)>& filesChanged) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    Clock::time_point lastGrowth = start, firstSample = start;
    Clock::time_point lastTimeline = start;
    bool haveFirst = false;
    uint64_t filesLookedAt = 0;
    RateMeter rate;
    WatchResult result;
    const uint64_t perScan = options.packetMode() ? 1 : static_cast<uint64_t>(options.channels);
    const uint64_t targetScans = options.TargetScans();
    // Where --seconds gives the nearer target, reaching it is the duration's end.
    const bool targetIsDuration =
        options.DurationScans() > 0 && options.DurationScans() == targetScans;
    while (true) {
        uint32_t count = 0;
        const int32_t running = GetTCPReceivedCnt(session.data(), &count);
        const Clock::time_point now = Clock::now();
        const uint64_t total = counter->Update(count);
        if (total != state->samples) {
            lastGrowth = now;
            if (!haveFirst) {
                firstSample = now;
                result.firstSampleHostTime = HostTime();
            }
            haveFirst = true;
        }
        if (total != state->samples && (result.timeline.empty() ||
                                        SecondsBetween(lastTimeline, now) >= 1.0)) {
            lastTimeline = now;
            result.timeline.push_back({total, HostTime(), SecondsBetween(start, now)});
        }
        state->samples = total;
        state->scans = total / perScan;
        state->elapsedSeconds = SecondsBetween(start, now);
        state->sinceFirstSample = haveFirst ? SecondsBetween(firstSample, now) : -1.0;
        state->secondsWithoutData = SecondsBetween(lastGrowth, now);
        result.longestGapSeconds = std::max(result.longestGapSeconds, state->secondsWithoutData);
        state->rate = rate.Update(state->elapsedSeconds, state->scans);
        state->phase = state->secondsWithoutData >= options.stallSeconds ? RunPhase::kStalled
                       : haveFirst                                       ? RunPhase::kReceiving
                                                                         : RunPhase::kWaiting;
        // Look for new files whenever data came: the logger opens a file with the data
        // that begins it, and the metadata lists it from the next poll on, so that a run
        // killed at any moment leaves metadata that names every file but the newest few
        // milliseconds' worth.
        if (total != filesLookedAt) {
            filesLookedAt = total;
            std::vector<std::string> files;
            for (const SampleFile& file : FindSampleFiles(state->folder, tag, before)) {
                files.push_back(RelativeTo(file.path, state->folder));
            }
            if (files != state->files) {
                state->files = std::move(files);
                filesChanged(*state);
            }
        }
        live->Publish(*state);

        bool end = true;
        if (running < 0) {
            result.reason = StopReason::kLost;
        } else if (Interrupted()) {
            result.reason = StopReason::kInterrupted;
        } else if (targetScans > 0 && state->scans >= targetScans) {
            result.reason = targetIsDuration ? StopReason::kDuration : StopReason::kTarget;
        } else if (options.seconds > 0 &&
                   (options.packetMode() ? (haveFirst ? state->sinceFirstSample
                                                      : state->elapsedSeconds)
                                         : (haveFirst ? -1.0 : state->elapsedSeconds)) >=
                       options.seconds) {
            // Packets are timed from the first one; a run that gets nothing ends after the
            // duration.
            result.reason = StopReason::kDuration;
        } else if (running == 0) {
            // The acquisition ended by itself short of its target: the stream ended.
            result.reason = StopReason::kEnded;
        } else {
            end = false;
        }
        if (end) {
            result.start = start;
            result.firstSample = firstSample;
            result.haveFirst = haveFirst;
            return result;
        }
        show(*state);
        // Closely until the first sample, whose time the metadata keeps.
        std::this_thread::sleep_for(std::chrono::milliseconds(haveFirst ? 20 : 1));
    }
}

}  // namespace orvane::tools
