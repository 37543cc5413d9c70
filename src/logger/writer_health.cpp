/*
 * Measures how long each piece of work between Began and Ended takes and keeps the longest per
 * second in a ring of kSeconds slots, from which the slowest recent one is read. A mutex guards
 * the shared state, so another thread can ask while work runs.
 */
#include "logger/writer_health.h"

namespace orvane::logger {

namespace {

double Ms(WriterHealth::Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

void WriterHealth::Began() {
    std::lock_guard<std::mutex> lock(mutex_);
    busy_ = true;
    began_ = Clock::now();
}

void WriterHealth::Ended() {
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    if (!busy_) return;
    busy_ = false;
    const double took = Ms(now - began_);
    const uint64_t second = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(now - origin_).count());
    const int slot = static_cast<int>(second % kSeconds);
    // Storing the second plus one leaves 0 to mean a slot never used; second 0 is stored as 1.
    if (secondPlusOne_[slot] != second + 1) {  // the slot held another minute's second
        secondPlusOne_[slot] = second + 1;
        slowestMs_[slot] = 0.0;
    }
    if (took > slowestMs_[slot]) slowestMs_[slot] = took;
}

double WriterHealth::SlowestLastMinuteMs() const {
    const Clock::time_point now = Clock::now();
    const uint64_t second = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(now - origin_).count());
    std::lock_guard<std::mutex> lock(mutex_);
    // Work still running counts with its time so far, so a stall shows before Ended.
    double slowest = busy_ ? Ms(now - began_) : 0.0;
    for (int i = 0; i < kSeconds; ++i) {
        // Keeps the current second and the kSeconds - 1 before it; older slots linger until
        // reused.
        if (secondPlusOne_[i] == 0 || secondPlusOne_[i] + kSeconds <= second + 1) continue;
        if (slowestMs_[i] > slowest) slowest = slowestMs_[i];
    }
    return slowest;
}

}  // namespace orvane::logger
