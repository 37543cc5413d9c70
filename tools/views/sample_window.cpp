/*
 * Keeps the newest scans of a growing stream in a ring of fixed size. A thread started by
 * SampleWindow runs Follow at once and then after each wait; Follow reads the new bytes, decodes
 * them and appends them to the ScanRing, from which Last and Range copy scans out. mutex_ guards
 * the ring's contents between that thread and the readers, while stopMutex_ guards only the stop
 * flag.
 */
#include "tools/views/sample_window.h"

#include <algorithm>
#include <chrono>

namespace orvane::tools::live {

namespace {

// The smaller of the size and time limits, and at least one scan. For 8 channels at 4000 scans/s
// the size allows 524288 scans and the time 480001, so 480001 is taken. A rate of zero, below zero
// or NaN leaves the size limit alone.
uint64_t CapacityScans(int channels, double rate) {
    const uint64_t bySize = kMaxHeldSamples / static_cast<uint64_t>(std::max(1, channels));
    if (!(rate > 0)) return bySize;
    const uint64_t byTime = static_cast<uint64_t>(rate * kHeldSeconds) + 1;
    return std::max<uint64_t>(1, std::min(bySize, byTime));
}

}  // namespace

ScanRing::ScanRing(int channels, uint64_t capacityScans)
    : channels_(std::max(1, channels)),
      capacity_(std::max<uint64_t>(1, capacityScans)),
      samples_(static_cast<size_t>(capacity_ * static_cast<uint64_t>(channels_))) {}

void ScanRing::Append(uint64_t firstScan, const int16_t* samples, uint64_t scans) {
    if (firstScan != endScan()) {
        // A gap (the reader skipped what it could not hold): start over there.
        start_ = 0;
        held_ = 0;
        firstScan_ = firstScan;
    }
    // Only the last capacity_ scans of an oversized block can stay. With capacity 4, scans 8 and 9
    // held and 6 more from scan 10, firstScan_ becomes 8 + 2 + 6 - 4 = 12. held_ must be added
    // before it is zeroed.
    if (scans > capacity_) {
        samples += (scans - capacity_) * static_cast<uint64_t>(channels_);
        firstScan_ += held_ + scans - capacity_;
        start_ = 0;
        held_ = 0;
        scans = capacity_;
    }
    const size_t c = static_cast<size_t>(channels_);
    for (uint64_t i = 0; i < scans; ++i) {
        uint64_t slot;
        if (held_ < capacity_) {
            slot = (start_ + held_) % capacity_;
            ++held_;
        } else {
            // A full ring overwrites its oldest scan, so the start slot and firstScan_ move on
            // together.
            slot = start_;
            start_ = (start_ + 1) % capacity_;
            ++firstScan_;
        }
        std::copy(samples + i * c, samples + (i + 1) * c, samples_.begin() + slot * c);
    }
}

void ScanRing::CopyOut(uint64_t first, uint64_t scans, SampleTail* tail) const {
    const size_t c = static_cast<size_t>(channels_);
    tail->firstScan = first;
    tail->scans = scans;
    tail->samples.resize(static_cast<size_t>(scans) * c);
    for (uint64_t i = 0; i < scans; ++i) {
        const uint64_t slot = (start_ + (first - firstScan_) + i) % capacity_;
        std::copy(samples_.begin() + slot * c, samples_.begin() + (slot + 1) * c,
                  tail->samples.begin() + i * c);
    }
}

SampleTail ScanRing::Last(uint64_t scans) const {
    SampleTail tail;
    scans = std::min(scans, held_);
    CopyOut(endScan() - scans, scans, &tail);
    return tail;
}

SampleTail ScanRing::Range(uint64_t first, uint64_t scans) const {
    SampleTail tail;
    if (first < firstScan_ || first + scans > endScan()) return tail;
    CopyOut(first, scans, &tail);
    return tail;
}

SampleWindow::SampleWindow(RunFileList& files, int channels, double rate, bool packetMode)
    : files_(files),
      packetMode_(packetMode),
      scanBytes_(2 * static_cast<uint64_t>(std::max(1, channels))),
      ring_(channels, packetMode ? 1 : CapacityScans(channels, rate)) {}

SampleWindow::~SampleWindow() {
    // Destroying a std::thread that is still joinable ends the program, and the thread uses the
    // members.
    Stop();
}

void SampleWindow::Start(int periodMs) {
    if (packetMode_ || thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(stopMutex_);
        stopping_ = false;
    }
    thread_ = std::thread([this, periodMs] {
        std::unique_lock<std::mutex> lock(stopMutex_);
        while (!stopping_) {
            lock.unlock();
            Follow();
            lock.lock();
            // The predicate lets Stop cut the wait short and sends spurious wakeups back to
            // waiting.
            wake_.wait_for(lock, std::chrono::milliseconds(periodMs), [this] { return stopping_; });
        }
    });
}

void SampleWindow::Stop() {
    {
        std::lock_guard<std::mutex> lock(stopMutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void SampleWindow::Follow() {
    if (packetMode_) return;
    const RunFiles files = files_.Get(200);
    const uint64_t end = files.bytes / scanBytes_ * scanBytes_;  // whole scans only
    if (end <= readTo_) return;
    // More than the ring holds came since the last step: only its end is read.
    const uint64_t most = ring_.capacity() * scanBytes_;
    // Both candidates are multiples of scanBytes_, so begin is a scan border. With 4-byte scans,
    // capacity 100, readTo_ 0 and end 1000, begin is 600 and Append gets scan 150, a gap that
    // restarts the ring.
    uint64_t begin = std::max(readTo_, end > most ? end - most : 0);
    bytes_.resize(static_cast<size_t>(end - begin));
    if (!ReadStreamBytes(files.files, begin, end, bytes_.data())) return;  // next step again
    const size_t count = bytes_.size() / 2;
    decoded_.resize(count);
    DecodeSamples(bytes_.data(), count, decoded_.data());
    {
        // Reading and decoding are done before the lock is taken, so viewers wait only for the
        // copy into the ring.
        std::lock_guard<std::mutex> lock(mutex_);
        ring_.Append(begin / scanBytes_, decoded_.data(), (end - begin) / scanBytes_);
    }
    // Moved on only after the append: a failed read leaves it alone, and the same bytes are asked
    // for again.
    readTo_ = end;
}

SampleTail SampleWindow::Last(uint64_t scans) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ring_.Last(scans);
}

SampleTail SampleWindow::Range(uint64_t first, uint64_t scans) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ring_.Range(first, scans);
}

uint64_t SampleWindow::endScan() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ring_.endScan();
}

}  // namespace orvane::tools::live
