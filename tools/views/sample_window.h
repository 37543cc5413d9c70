// The last minutes of a run's samples, held in memory for the live view: one thread reads
// the sample files as they grow, each byte once, however many viewers ask; viewers are
// served from here and never read a file.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "tools/views/run_files.h"
#include "tools/views/sample_tail.h"

namespace orvane::tools::live {

// The most samples held: 8 MiB, two minutes of 8 channels at 4000 scans/s.
constexpr uint64_t kMaxHeldSamples = uint64_t{1} << 22;
// How far back the window reaches at most, in seconds of data.
constexpr double kHeldSeconds = 120.0;

// A ring of the last whole scans of a stream.
class ScanRing {
public:
    ScanRing(int channels, uint64_t capacityScans);

    // Whole scans that follow the ones held; scans before `firstScan` are dropped from
    // the front when the ring is full. `firstScan` jumps ahead when the stream was skipped.
    void Append(uint64_t firstScan, const int16_t* samples, uint64_t scans);

    // The last `scans` scans held (fewer when fewer are held).
    SampleTail Last(uint64_t scans) const;
    // The scans [first, first + scans), or nothing when any of them is no longer (or not
    // yet) held.
    SampleTail Range(uint64_t first, uint64_t scans) const;

    uint64_t endScan() const { return firstScan_ + held_; }  // one past the last held
    uint64_t firstScan() const { return firstScan_; }
    uint64_t capacity() const { return capacity_; }
    int channels() const { return channels_; }

private:
    void CopyOut(uint64_t first, uint64_t scans, SampleTail* tail) const;

    int channels_;
    uint64_t capacity_;             // in scans
    std::vector<int16_t> samples_;  // capacity_ scans
    uint64_t start_ = 0;            // slot of the first held scan
    uint64_t held_ = 0;             // scans held
    uint64_t firstScan_ = 0;        // index in the run of the first held scan
};

class SampleWindow {
public:
    // Follows `files` (packet-mode runs have no samples: nothing is read).
    SampleWindow(RunFileList& files, int channels, double rate, bool packetMode);
    ~SampleWindow();
    SampleWindow(const SampleWindow&) = delete;
    SampleWindow& operator=(const SampleWindow&) = delete;

    // Reads what the files gained every `periodMs` from a thread of its own, until Stop.
    void Start(int periodMs = 250);
    void Stop();
    // Reads what the files gained once (the thread's step).
    void Follow();

    SampleTail Last(uint64_t scans) const;
    SampleTail Range(uint64_t first, uint64_t scans) const;
    uint64_t endScan() const;
    // How many scans the window holds at most.
    uint64_t capacity() const { return ring_.capacity(); }

private:
    RunFileList& files_;
    const bool packetMode_;
    const uint64_t scanBytes_;
    mutable std::mutex mutex_;  // guards ring_
    ScanRing ring_;
    uint64_t readTo_ = 0;      // bytes of the stream read; whole scans only
    std::vector<char> bytes_;  // for reading, kept between steps
    std::vector<int16_t> decoded_;
    std::mutex stopMutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace orvane::tools::live
