#include "logger/age_flush.h"

namespace orvane::logger {

void AgeFlush::Wrote(BinaryFile& file, double receivedMs, double nowMs) {
    // A time before the one noted (a clock that went back) starts the age afresh.
    if (!pending_ || nowMs < since_) {
        since_ = receivedMs < nowMs ? receivedMs : nowMs;
        pending_ = true;
    }
    FlushWhenDue(file, nowMs);
}

double AgeFlush::DueInMs(double nowMs) const {
    if (!pending_) return kLimitMs;
    const double left = kLimitMs - (nowMs - since_);
    return left > 0.0 ? left : 0.0;
}

void AgeFlush::Idle(BinaryFile& file, double nowMs) {
    if (!pending_) return;
    if (nowMs < since_) since_ = nowMs;
    FlushWhenDue(file, nowMs);
}

void AgeFlush::FlushWhenDue(BinaryFile& file, double nowMs) {
    if (nowMs - since_ < kLimitMs) return;
    // The buffer also writes itself out whenever it fills, so the data may be younger than
    // noted; an early write costs one system call, a late one could cost data.
    file.Flush();
    pending_ = false;
}

}  // namespace orvane::logger
