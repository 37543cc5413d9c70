// What the live view knows of a run: its description, fixed at the start, and its state,
// which the run command updates as it watches the acquisition and the view's requests read
// from other threads.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>

#include "tools/progress.h"

namespace orvane::tools::live {

// Fixed for the whole run.
struct RunDescription {
    std::string address;     // the module's address
    uint32_t moduleId = 0;   // from the identity query; 0 when it did not answer
    std::string moduleName;  // likewise
    int channels = 8;
    int rate = 0;  // scans per second
    int gain = 0;
    int trigger = 0;
    int scanMode = 0;
    int acqMode = 0;
    bool packetMode = false;  // trigger mode 8: the files hold text packets
    uint64_t target = 0;      // samples (packets); 0: none
    double durationSeconds = 0;
    std::string startTime;  // ISO 8601 local time with offset
    // Where the run's files are: the folder, the module's file tag, and the files that were
    // there before the run (not part of it).
    std::string folder, tag;
    std::set<std::string> before;
};

enum class RunState { kWaiting, kReceiving, kEnded };

// The moving part.
struct RunSnapshot {
    RunState state = RunState::kWaiting;
    uint64_t samples = 0;  // received so far (packets in packet mode)
    double elapsedSeconds = 0;
    double samplesPerSecond = 0;  // over the last second
    double sinceLastSample = -1;  // seconds since the count last grew; -1 before the first
    double dataSeconds = 0;       // seconds since the first sample came; 0 before it
    std::string endReason;        // once ended
    std::string endTime;          // once ended, ISO 8601 like the start
};

// No samples for this long and the view says so.
constexpr double kQuietSeconds = 2.0;

// The run's state, shared between the thread that watches the acquisition and the view's.
class LiveRun {
public:
    explicit LiveRun(RunDescription description) : description_(std::move(description)) {}

    const RunDescription& description() const { return description_; }

    // The count at a time (seconds from the start of logging).
    void Update(uint64_t samples, double elapsedSeconds);
    // The run has ended, for this reason ("target reached", ...).
    void End(uint64_t samples, double elapsedSeconds, const std::string& reason);

    RunSnapshot Read() const;

private:
    const RunDescription description_;
    mutable std::mutex mutex_;
    RunSnapshot snapshot_;
    RateMeter rate_;
    double lastGrowth_ = 0;
    double firstSample_ = -1;
};

// The current local time as ISO 8601 with its offset ("2026-12-24T00:10:05+01:00").
std::string LocalTimeIso8601();

}  // namespace orvane::tools::live
