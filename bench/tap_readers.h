// Readers of the library's sample ring during a logging run: threads that follow the ring
// of one acquisition as a live consumer would, checking every sample against the
// simulated module's stream and timing how late each read has its newest sample.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace orvane::bench {

class TapReaders {
public:
    // `followers` threads follow the ring; with `stalled`, one more reads once and then
    // never again, holding its place far behind.
    TapReaders(int followers, bool stalled, int16_t channels, int32_t sampleRate);
    ~TapReaders();
    TapReaders(const TapReaders&) = delete;
    TapReaders& operator=(const TapReaders&) = delete;

    // Starts the readers on the acquisition of data socket `data`, whose scan began
    // streaming at `scanStart` (NowSeconds): each read's delay is measured from the moment
    // the module sent its newest sample, which a paced module sends once it is due, at
    // scan start + index / (channels * rate). The readers begin at the acquisition's first
    // sample, which the ring still holds.
    void Begin(int32_t data, double scanStart);
    // Stops and joins the readers (after the run: a reader whose connection is gone
    // only waits for this).
    void End();

    // After End.
    bool exact() const { return exact_.load(); }
    uint64_t samplesRead() const { return got_.load(); }
    uint64_t samplesSkipped() const { return skipped_.load(); }
    std::vector<double> DelaysMs() const;
    // From the library's receive of each read's newest sample (the ring's host time) to
    // the reader having it: the ring's own part of the delay.
    std::vector<double> AfterReceiveMs() const;

private:
    void Follow(int32_t data);
    void Stall(int32_t data);

    const int followers_;
    const bool stalled_;
    const int16_t channels_;
    const int32_t sampleRate_;
    std::atomic<double> scanStart_{0.0};
    std::atomic<bool> stop_{false};
    std::atomic<bool> exact_{true};
    std::atomic<uint64_t> got_{0};
    std::atomic<uint64_t> skipped_{0};
    mutable std::mutex mutex_;
    std::vector<double> delaysMs_;
    std::vector<double> afterReceiveMs_;
    std::vector<std::thread> threads_;
};

}  // namespace orvane::bench
