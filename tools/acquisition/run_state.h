// The live state of a run: what the progress line shows, and what a watcher in another
// thread (a status page) reads while the run goes on. The run publishes a new state at
// every poll; Snapshot() gives a copy at any time, from any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tools/base/host_time.h"

namespace orvane::tools {

enum class RunPhase {
    kConnecting,  // before logging began
    kWaiting,     // logging, no sample yet
    kReceiving,   // samples are coming
    kStalled,     // no sample for the stall time (--stall-seconds)
    kEnded,       // stopped; endReason says why
};

// "connecting", "waiting", "receiving", "stalled", "ended".
const char* PhaseName(RunPhase phase);

// The span of the rate that a page shows: long enough that the steps of the files and of
// the module's packets average out.
constexpr double kAveragedRateSeconds = 5.0;

struct RunState {
    RunPhase phase = RunPhase::kConnecting;
    std::vector<ModuleMarker> markers;  // set so far, as Snapshot() gives them
    std::string endReason;              // once ended: "target reached", "interrupted", ...
    std::string folder;                 // the run's folder, absolute
    std::string address;                // the module's IPv4 address
    std::string metadataPath;           // the run's metadata file
    int channels = 0;
    bool packetMode = false;          // counts are packets, not samples and scans
    double requestedRate = 0;         // scans per second as configured
    uint64_t samples = 0;             // received so far (packets in packet mode), never wrapping
    uint64_t scans = 0;               // whole scans received (packets in packet mode)
    double rate = 0.0;                // scans (packets) per second over the last second
    double elapsedSeconds = 0.0;      // since logging began
    double sinceFirstSample = -1.0;   // since the first sample arrived; -1 before it
    double secondsWithoutData = 0.0;  // since the count last grew (or logging began)
    uint64_t targetScans = 0;         // 0: no target
    double durationSeconds = 0.0;     // 0: no duration
    std::vector<std::string> files;   // relative to the folder, in written order
    double averagedRate = 0.0;        // as rate, over the last kAveragedRateSeconds
    // The module's own count of what it acquired, once it has answered (about once a
    // second); and once the run has ended, what it lost: its count less `samples`.
    bool moduleCountKnown = false;
    uint64_t moduleAcquired = 0;
    bool lossMeasured = false;
    uint64_t samplesLost = 0;
    std::string lossNote;  // why the loss was not measured, once the run has ended
    // The library's writer: bytes waiting in its queue, the queue's size, and the slowest
    // piece of disk work in the last minute (ms). 0 until first read.
    uint64_t queuedBytes = 0;
    uint64_t queueBytes = 0;
    double slowestWriteMs = 0.0;
    // Free space on the folder's disk and how long it lasts at the run's data rate; -1
    // when unknown.
    double diskFreeBytes = -1.0;
    double runwaySeconds = -1.0;

    // The fraction done, 0..1, toward the target or the duration, whichever is nearer; a
    // negative value when there is neither.
    double FractionDone() const;
    // Seconds until the target or the duration is reached, from the rate; -1 when unknown.
    double SecondsLeft() const;
    // Below this runway the progress warns that the disk will be full.
    static constexpr double kRunwayWarningSeconds = 600.0;
    // "scans" or "packets": the unit the user asked for.
    const char* Unit() const { return packetMode ? "packets" : "scans"; }
};

class LiveRun {
public:
    RunState Snapshot() const {
        std::lock_guard<std::mutex> lock(mutex_);
        RunState state = state_;
        state.markers = markers_;
        return state;
    }
    void Publish(const RunState& state) {
        std::lock_guard<std::mutex> lock(mutex_);
        state_ = state;
    }
    // A marker set while the run goes on (from another thread than the one that publishes).
    void AddMarker(const ModuleMarker& marker) {
        std::lock_guard<std::mutex> lock(mutex_);
        markers_.push_back(marker);
    }

private:
    mutable std::mutex mutex_;
    RunState state_;
    std::vector<ModuleMarker> markers_;
};

}  // namespace orvane::tools
