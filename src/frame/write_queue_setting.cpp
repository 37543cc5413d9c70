// The process-wide size of the acquisitions' write queues.
#include "frame/write_queue_setting.h"

#include <atomic>
#include <cstdio>

#include "frame/setting_variable.h"

namespace orvane {

namespace {

// Read once per StartLogger; relaxed, as nothing else depends on it.
std::atomic<int32_t> queueMiB{0};

}  // namespace

int32_t WriteQueueMiB() {
    return queueMiB.load(std::memory_order_relaxed);
}

bool SetWriteQueueMiB(int32_t mebibytes) {
    // Checking before the store keeps the shared value within 0 to 1024, which WriteQueueBytes
    // relies on when it shifts it.
    if (mebibytes < 0 || mebibytes > kMaxWriteQueueMiB) return false;
    queueMiB.store(mebibytes, std::memory_order_relaxed);
    return true;
}

void LoadWriteQueueSize() {
    int32_t mebibytes = 0;
    char what[64];
    std::snprintf(what, sizeof what, "a size of 0 to %d MiB", static_cast<int>(kMaxWriteQueueMiB));
    // On false, whatever the call left in the variable is dropped, so the store below also
    // replaces an earlier size with automatic.
    if (!ReadSettingVariable(kWriteQueueVariable, kMaxWriteQueueMiB, what, &mebibytes))
        mebibytes = 0;
    queueMiB.store(mebibytes, std::memory_order_relaxed);
}

size_t WriteQueueBytes(double bytesPerSecond) {
    const int32_t mebibytes = WriteQueueMiB();
    // A set size skips the automatic bounds: 1024 gives 1073741824 bytes.
    if (mebibytes > 0) return static_cast<size_t>(mebibytes) << 20;
    const double wanted = bytesPerSecond * kAutomaticSeconds;
    // Negated so that a NaN rate also takes the minimum; 1000000 bytes per second wants 8000000
    // and passes both bounds.
    if (!(wanted > static_cast<double>(kMinAutomaticBytes))) return kMinAutomaticBytes;
    if (wanted >= static_cast<double>(kMaxAutomaticBytes)) return kMaxAutomaticBytes;
    return static_cast<size_t>(wanted);
}

}  // namespace orvane
