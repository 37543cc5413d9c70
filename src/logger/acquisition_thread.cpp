// The acquisition thread record: start, priority, join exactly once.
#include "logger/acquisition_thread.h"

#include "OrvaneLogger/OrvaneLogger.hpp"
#include "frame/write_queue_setting.h"

namespace platform = orvane::platform;

namespace {

// The platform thread's entry: the entry function of the logger takes the object itself
// as its untyped argument. `finished` is set last, after RunThread has let go of the entry.
void ThreadMain(void* argument) {
    auto* record = static_cast<AcquisitionThread*>(argument);
    OrvaneLogger::static_entry(reinterpret_cast<void**>(record->owner));
    // However the thread ended, its ring's readers learn that no sample follows.
    if (record->tap) record->tap->End();
    record->finished.store(true, std::memory_order_release);
}

}  // namespace

AcquisitionThread::AcquisitionThread(OrvaneLogger* entry)
    : owner(entry), thread(nullptr), finished(false), drainOnStop(false), fileRefused(false) {}

size_t AcquisitionThread::QueueBytesFor(const OrvaneLogger& entry) {
    // The module's data rate: sampleRate scans of chCnt 16-bit samples a second.
    const double rate = entry.sampleRate > 0 ? static_cast<double>(entry.sampleRate) : 0.0;
    const double channels = entry.chCnt > 0 ? static_cast<double>(entry.chCnt) : 1.0;
    return orvane::WriteQueueBytes(rate * channels * 2.0);
}

AcquisitionThread::~AcquisitionThread() {
    if (thread == nullptr) return;
    if (platform::IsCurrentThread(thread)) return;  // a thread cannot wait for itself
    // Only reached when the owner's handle was dropped without Stop or destruction; the
    // owner is then still alive (its thread runs on it), so its flag can be cleared.
    if (owner != nullptr) owner->running.store(false);
    Join();
}

bool AcquisitionThread::Launch() {
    if (thread != nullptr || owner == nullptr) return false;
    thread = platform::StartThread(&ThreadMain, this);
    if (thread == nullptr) return false;
    platform::RaiseThreadPriority(thread);
    return true;
}

void AcquisitionThread::Join() {
    if (thread == nullptr || platform::IsCurrentThread(thread)) return;
    platform::JoinAndRelease(thread);
    thread = nullptr;
    owner = nullptr;
}

bool AcquisitionThread::Busy() const {
    return thread != nullptr && !finished.load(std::memory_order_acquire);
}
