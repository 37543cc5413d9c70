/*
 * Keeps one run's moving state behind a mutex: Update derives the rate and the times from each new
 * count, End closes the run, and Read hands out a whole copy. Readers see the times as of the last
 * Update, not as of their own call.
 */
#include "tools/live/live_run.h"

#include <ctime>

namespace orvane::tools::live {

void LiveRun::Update(uint64_t samples, double elapsedSeconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (snapshot_.state == RunState::kEnded) return;
    if (samples > snapshot_.samples) {
        lastGrowth_ = elapsedSeconds;
        if (firstSample_ < 0) firstSample_ = elapsedSeconds;
    }
    snapshot_.samplesPerSecond = rate_.Update(elapsedSeconds, samples);
    snapshot_.samples = samples;
    snapshot_.elapsedSeconds = elapsedSeconds;
    if (samples > 0) {
        snapshot_.state = RunState::kReceiving;
        // If the count last grew at 4.0 s, an Update at 6.5 s with the same count gives 2.5 here.
        snapshot_.sinceLastSample = elapsedSeconds - lastGrowth_;
        snapshot_.dataSeconds = elapsedSeconds - firstSample_;
    }
}

void LiveRun::End(uint64_t samples, double elapsedSeconds, const std::string& reason) {
    // Must come before the lock: Update takes the same mutex, which is not recursive.
    Update(samples, elapsedSeconds);
    std::lock_guard<std::mutex> lock(mutex_);
    snapshot_.state = RunState::kEnded;
    snapshot_.samplesPerSecond = 0;
    snapshot_.endReason = reason;
    snapshot_.endTime = LocalTimeIso8601();
}

RunSnapshot LiveRun::Read() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return snapshot_;
}

std::string LocalTimeIso8601() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    // strftime gives "+0100"; ISO 8601's extended form wants "+01:00".
    std::string result = text;
    if (result.size() >= 5) result.insert(result.size() - 2, ":");
    return result;
}

}  // namespace orvane::tools::live
