/*
 * Runs the threads that read one acquisition's sample ring during a logging run, and gathers their
 * findings. Followers loop on reading, timing and comparing, while the stalled reader stops
 * reading after its first result. Each follower keeps its delays in its own vectors and merges
 * them under the mutex as it leaves, so the lists and the exact flag are complete only once End
 * has joined the threads. The stop flag is never cleared, so one object serves one run.
 */
#include "bench/tap_readers.h"

#include <chrono>

#include "OrvaneLogger/orvane.h"
#include "bench/context.h"
#include "sim/sim.h"

namespace orvane::bench {

namespace {

constexpr uint32_t kBite = 65536;  // samples a read may take
constexpr int32_t kWaitMs = 50;    // a read waits this long for new samples

}  // namespace

TapReaders::TapReaders(int followers, bool stalled, int16_t channels, int32_t sampleRate)
    : followers_(followers), stalled_(stalled), channels_(channels), sampleRate_(sampleRate) {}

TapReaders::~TapReaders() {
    End();
}

void TapReaders::Begin(int32_t data, double scanStart) {
    scanStart_.store(scanStart);
    for (int i = 0; i < followers_; ++i) threads_.emplace_back([this, data] { Follow(data); });
    if (stalled_) threads_.emplace_back([this, data] { Stall(data); });
}

// A second call, as from the destructor after an explicit End, finds no threads left to join.
void TapReaders::End() {
    stop_.store(true);
    for (std::thread& t : threads_) t.join();
    threads_.clear();
}

std::vector<double> TapReaders::DelaysMs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return delaysMs_;
}

std::vector<double> TapReaders::AfterReceiveMs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return afterReceiveMs_;
}

void TapReaders::Follow(int32_t data) {
    std::vector<int16_t> out(kBite);
    std::vector<double> delays, afterReceive;
    // At least 1, because the comparison below divides by it.
    const uint32_t channels = channels_ > 0 ? static_cast<uint32_t>(channels_) : 1u;
    const double samplesPerSecond = static_cast<double>(channels) * sampleRate_;
    uint64_t next = 0;
    bool exact = true;
    while (!stop_.load()) {
        OrvaneTapRead read{};
        const int32_t got = ReadSampleTap(data, next, out.data(), kBite, kWaitMs, &read);
        // An error may return at once, so the pause keeps this loop from spinning until End.
        if (got < 0) std::this_thread::sleep_for(std::chrono::milliseconds(kWaitMs));
        if (got <= 0) continue;
        const double now = NowSeconds();
        const int64_t nowNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
        const double start = scanStart_.load();
        const uint64_t end = read.firstIndex + read.count;
        // With 8 channels at 10000 Hz, a read ending at index 40000 is due 0.5 s after the start;
        // having it at 0.503 s gives 3 ms.
        if (start > 0.0 && samplesPerSecond > 0.0)
            delays.push_back(1000.0 * (now - start - static_cast<double>(end) / samplesPerSecond));
        // The host time belongs to the ring's newest sample, so a read that ends short of it gives
        // no figure.
        if (end == read.newestIndex && read.newestHostTimeNs > 0)
            afterReceive.push_back(static_cast<double>(nowNs - read.newestHostTimeNs) / 1e6);
        // Indexing from firstIndex keeps the comparison aligned after skipped samples: with 8
        // channels, index 17 is scan 2, channel 1. The first mismatch ends checking for this
        // thread, but reading and timing go on.
        for (uint32_t i = 0; i < read.count && exact; ++i) {
            const uint64_t k = read.firstIndex + i;
            exact = static_cast<uint16_t>(out[i]) ==
                    sim::SampleValue(static_cast<uint32_t>(k / channels),
                                     static_cast<uint32_t>(k % channels));
        }
        got_.fetch_add(read.count);
        skipped_.fetch_add(read.skipped);
        next = end;
    }
    if (!exact) exact_.store(false);
    std::lock_guard<std::mutex> lock(mutex_);
    delaysMs_.insert(delaysMs_.end(), delays.begin(), delays.end());
    afterReceiveMs_.insert(afterReceiveMs_.end(), afterReceive.begin(), afterReceive.end());
}

void TapReaders::Stall(int32_t data) {
    int16_t first[16];
    OrvaneTapRead read{};
    // An error ends this loop just as data does.
    while (!stop_.load() && ReadSampleTap(data, 0, first, 16, kWaitMs, &read) == 0) {
    }
    while (!stop_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace orvane::bench
