#include "tools/acquisition/run_watch.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "OrvaneLogger/orvane.h"
#include "tools/acquisition/progress.h"
#include "tools/base/exit_codes.h"
#include "tools/base/interrupt.h"
#include "tools/base/messages.h"
#include "tools/records/sample_files.h"

namespace orvane::tools {

namespace {

// The host's clock in seconds since 1970 UTC.
double HostTime() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

const char* ReasonText(StopReason reason) {
    switch (reason) {
        case StopReason::kTarget:
            return "target reached";
        case StopReason::kDuration:
            return "duration over";
        case StopReason::kInterrupted:
            return "interrupted";
        case StopReason::kStopped:
            return "stopped on request";
        case StopReason::kEnded:
            return "the module stopped sending";
        case StopReason::kLost:
            return "the library lost the data connection";
        case StopReason::kDiskFull:
            return "disk full";
        case StopReason::kWriteFailed:
            return "the files take no more data";
    }
    return "";
}

namespace {

double SecondsBetween(std::chrono::steady_clock::time_point from,
                      std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace

RunWatcher::RunWatcher(const ModuleSession& session, const WatchPlan& plan, std::string tag,
                       std::set<std::string> before, RunState* state, CountUnwrapper* counter,
                       Clock::time_point origin)
    : session_(session),
      plan_(plan),
      tag_(std::move(tag)),
      before_(std::move(before)),
      state_(state),
      counter_(counter),
      start_(Clock::now()),
      origin_(origin == Clock::time_point{} ? start_ : origin),
      lastGrowth_(start_),
      firstSample_(start_),
      lastTimeline_(start_),
      averagedRate_(kAveragedRateSeconds) {
    result_.start = start_;
}

bool RunWatcher::Poll(bool stopAsked, const std::function<void(const RunState&)>& filesChanged) {
    uint32_t count = 0;
    const int32_t running = GetTCPReceivedCnt(session_.data(), &count);
    const Clock::time_point now = Clock::now();
    const uint64_t total = counter_->Update(count);
    Take(total, now);
    LookForFiles(total, filesChanged);
    return Ended(running, stopAsked);
}

void RunWatcher::Take(uint64_t total, Clock::time_point now) {
    RunState* state = state_;
    if (total != state->samples) {
        lastGrowth_ = now;
        if (!haveFirst_) {
            firstSample_ = now;
            result_.firstSampleHostTime = HostTime();
        }
        haveFirst_ = true;
    }
    if (total != state->samples &&
        (result_.timeline.empty() || SecondsBetween(lastTimeline_, now) >= 1.0)) {
        lastTimeline_ = now;
        result_.timeline.push_back({total, HostTime(), SecondsBetween(origin_, now)});
    }
    const uint64_t perScan = plan_.shape.PerScan();
    state->samples = total;
    state->scans = total / perScan;
    state->elapsedSeconds = SecondsBetween(start_, now);
    state->sinceFirstSample = haveFirst_ ? SecondsBetween(firstSample_, now) : -1.0;
    state->secondsWithoutData = SecondsBetween(lastGrowth_, now);
    result_.longestGapSeconds = std::max(result_.longestGapSeconds, state->secondsWithoutData);
    state->rate = rate_.Update(state->elapsedSeconds, state->scans);
    // Over the time since the first sample until that spans the whole window, so that the
    // wait for the first sample does not read as a slow start.
    const double averaged = averagedRate_.Update(state->elapsedSeconds, state->scans);
    state->averagedRate =
        !haveFirst_ ? 0.0
        : state->sinceFirstSample < kAveragedRateSeconds && state->sinceFirstSample > 0
            ? static_cast<double>(state->scans) / state->sinceFirstSample
            : averaged;
    state->phase = state->secondsWithoutData >= plan_.stallSeconds ? RunPhase::kStalled
                   : haveFirst_                                    ? RunPhase::kReceiving
                                                                   : RunPhase::kWaiting;
}

void RunWatcher::LookForFiles(uint64_t total,
                              const std::function<void(const RunState&)>& filesChanged) {
    RunState* state = state_;
    // Look for new files whenever data came: the logger opens a file with the data that
    // begins it, and the metadata lists it from the next poll on, so that a run killed at
    // any moment leaves metadata that names every file but the newest few milliseconds'.
    if (total != filesLookedAt_) {
        filesLookedAt_ = total;
        std::vector<std::string> files;
        for (const SampleFile& file : FindSampleFiles(state->folder, tag_, before_)) {
            files.push_back(RelativeTo(file.path, state->folder));
        }
        if (files != state->files) {
            state->files = std::move(files);
            filesChanged(*state);
        }
    }
}

bool RunWatcher::Ended(int32_t running, bool stopAsked) {
    const RunState* state = state_;
    // Where --seconds gives the nearer target, reaching it is the duration's end.
    const bool targetIsDuration =
        plan_.shape.durationScans > 0 && plan_.shape.durationScans == plan_.shape.targetScans;
    if (running < 0) {
        result_.reason = StopReason::kLost;
    } else if (stopAsked) {
        result_.reason = Interrupted() ? StopReason::kInterrupted : StopReason::kStopped;
    } else if (plan_.shape.targetScans > 0 && state->scans >= plan_.shape.targetScans) {
        result_.reason = targetIsDuration ? StopReason::kDuration : StopReason::kTarget;
    } else if (plan_.shape.seconds > 0 &&
               (plan_.shape.packetMode
                    ? (haveFirst_ ? state->sinceFirstSample : state->elapsedSeconds)
                    : (haveFirst_ ? -1.0 : state->elapsedSeconds)) >= plan_.shape.seconds) {
        // Packets are timed from the first one; a run that gets nothing ends after the
        // duration.
        result_.reason = StopReason::kDuration;
    } else if (running == 0) {
        // The acquisition ended by itself short of its target: the files took no more (a
        // full disk), or the stream ended.
        char reason[512] = {};
        const int32_t writer = GetWriterError(session_.data(), reason, sizeof reason);
        if (writer > 0) {
            result_.reason =
                writer == ORVANE_ERROR_DISK_FULL ? StopReason::kDiskFull : StopReason::kWriteFailed;
            result_.writerError = reason;
        } else {
            result_.reason = StopReason::kEnded;
        }
    } else {
        return false;
    }
    result_.firstSample = firstSample_;
    result_.haveFirst = haveFirst_;
    return true;
}

WatchResult RunWatcher::Result() const {
    return result_;
}

WatchResult Watch(const ModuleSession& session, const WatchPlan& plan, const std::string& tag,
                  const std::set<std::string>& before, RunState* state, CountUnwrapper* counter,
                  LiveRun* live, const std::function<void(const RunState&)>& show,
                  const std::function<void(const RunState&)>& filesChanged,
                  const std::function<void(RunState*)>& health) {
    RunWatcher watcher(session, plan, tag, before, state, counter);
    auto lastHealth = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    while (true) {
        const bool end = watcher.Poll(Interrupted(), filesChanged);
        const auto now = std::chrono::steady_clock::now();
        if (health && now - lastHealth >= std::chrono::seconds(1)) {
            lastHealth = now;
            health(state);
        }
        live->Publish(*state);
        if (end) return watcher.Result();
        show(*state);
        // Closely until the first sample, whose time the metadata keeps.
        std::this_thread::sleep_for(std::chrono::milliseconds(state->samples > 0 ? 20 : 1));
    }
}

}  // namespace orvane::tools
