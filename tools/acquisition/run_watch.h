// The log-and-watch stage of a module's run: its logging watched until the run is to end,
// the library's 32-bit count taken into 64 bits, the run's live state published at every
// poll, and the reason the run ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "tools/acquisition/module_session.h"
#include "tools/acquisition/progress.h"
#include "tools/acquisition/run_state.h"
#include "tools/acquisition/stage_plan.h"
#include "tools/records/run_metadata.h"

namespace orvane::tools {

// The library counts in 32 bits, which turn over after 4 Gi samples (89 minutes at 8
// channels x 100 kHz). Read often enough (less than 2^32 samples apart), the turns are
// counted here.
class CountUnwrapper {
public:
    uint64_t Update(uint32_t count) {
        total_ += static_cast<uint32_t>(count - last_);
        last_ = count;
        return total_;
    }
    uint64_t total() const { return total_; }

private:
    uint32_t last_ = 0;
    uint64_t total_ = 0;
};

// kStopped: a stop asked for through the service's API or page, the normal end of such a
// run; kInterrupted: Ctrl-C, SIGTERM, SIGHUP.
// kDiskFull: the library's writer stopped at a full disk; kWriteFailed: at another refusal.
enum class StopReason {
    kTarget,
    kDuration,
    kInterrupted,
    kStopped,
    kEnded,
    kLost,
    kDiskFull,
    kWriteFailed
};
const char* ReasonText(StopReason reason);

struct WatchResult {
    StopReason reason = StopReason::kEnded;
    double longestGapSeconds = 0.0;                     // the longest time without a new sample
    std::chrono::steady_clock::time_point start;        // logging began
    std::chrono::steady_clock::time_point firstSample;  // valid when haveFirst
    bool haveFirst = false;
    double firstSampleHostTime = 0.0;     // seconds since 1970 UTC; valid when haveFirst
    std::vector<TimelinePoint> timeline;  // about one a second while samples come
    std::string writerError;              // the library's reason, for kDiskFull and kWriteFailed
};

// Watches one module's logging, one look at a time: the count, the live state, the files,
// and whether the run is to end.
class RunWatcher {
public:
    // `state` comes filled with the run's shape; the watcher keeps it up to date.
    // The timeline's monotonic times count from `origin` (the run's start: one origin for
    // every module of a run), by default from the watcher's own start.
    RunWatcher(const ModuleSession& session, const WatchPlan& plan, std::string tag,
               std::set<std::string> before, RunState* state, CountUnwrapper* counter,
               std::chrono::steady_clock::time_point origin = {});
    // Reads the count once. True when the run is to end (`stopAsked` ends it, as an
    // interruption when a signal asked, else as a stop). `filesChanged` is called when the
    // list of files grew.
    bool Poll(bool stopAsked, const std::function<void(const RunState&)>& filesChanged);
    WatchResult Result() const;

private:
    using Clock = std::chrono::steady_clock;
    // The count `total` read at `now` into the state, the timeline and the rates.
    void Take(uint64_t total, Clock::time_point now);
    // The run's files into the state when data came; `filesChanged` when the list grew.
    void LookForFiles(uint64_t total, const std::function<void(const RunState&)>& filesChanged);
    // Whether the run is to end, and why (`running`: the library's answer for the count).
    bool Ended(int32_t running, bool stopAsked);

    const ModuleSession& session_;
    const WatchPlan plan_;
    std::string tag_;
    std::set<std::string> before_;
    RunState* state_;
    CountUnwrapper* counter_;
    Clock::time_point start_, origin_, lastGrowth_, firstSample_, lastTimeline_;
    bool haveFirst_ = false;
    uint64_t filesLookedAt_ = 0;
    RateMeter rate_, averagedRate_;
    WatchResult result_;
};

// Polls the received count until the run is to end. `state` comes filled with the run's
// shape and goes on to hold the last state; every new state is published to `live` and
// given to `show`; `filesChanged` is called when the list of files grew.
// `health` is called about once a second to read the run's health into the state.
WatchResult Watch(const ModuleSession& session, const WatchPlan& plan, const std::string& tag,
                  const std::set<std::string>& before, RunState* state, CountUnwrapper* counter,
                  LiveRun* live, const std::function<void(const RunState&)>& show,
                  const std::function<void(const RunState&)>& filesChanged,
                  const std::function<void(RunState*)>& health = {});

}  // namespace orvane::tools
