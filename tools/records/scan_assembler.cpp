/*
 * Groups a stream of samples into rows of one scan each, taking a sample's channel from its stream
 * position modulo the channel count. Add collects samples in scan_ and hands out each full scan; a
 * jump in position first flushes the torn scan, then reports the gap. Finish has to follow the
 * last Add, or an unfinished scan goes unreported.
 */
#include "tools/records/scan_assembler.h"

namespace orvane::tools {

ScanAssembler::ScanAssembler(int channels, Callbacks callbacks)
    : channels_(channels > 0 ? channels : 1), callbacks_(std::move(callbacks)) {
    scan_.reserve(static_cast<size_t>(channels_));
}

void ScanAssembler::FlushPartial() {
    for (size_t i = 0; i < scan_.size(); ++i) {
        const uint64_t position = scanStart_ + i;
        callbacks_.partial(position, static_cast<int>(position % channels_), scan_[i]);
    }
    scan_.clear();
}

bool ScanAssembler::Add(uint64_t position, const int16_t* samples, size_t count) {
    if (position < next_) return false;
    if (position > next_) {
        FlushPartial();
        callbacks_.gap(rows_, next_, position - next_);
        next_ = position;
    }
    const uint64_t perScan = static_cast<uint64_t>(channels_);
    for (size_t i = 0; i < count; ++i, ++next_) {
        const int channel = static_cast<int>(next_ % perScan);
        // With 4 channels, a stream that resumes at position 6 gives two partial samples, channels
        // 2 and 3, and position 8 starts the next row.
        if (channel == 0) {
            scanStart_ = next_;
        } else if (scan_.empty()) {
            // The scan began before a hole: this sample cannot make a row.
            callbacks_.partial(next_, channel, samples[i]);
            continue;
        }
        scan_.push_back(samples[i]);
        if (scan_.size() == perScan) {
            // The row pointer is good only during the call, since scan_ is cleared and refilled
            // afterwards.
            callbacks_.row(scan_.data(), scanStart_);
            scan_.clear();
            ++rows_;
        }
    }
    return true;
}

void ScanAssembler::Finish() {
    FlushPartial();
}

}  // namespace orvane::tools
