// The writer's state beyond GetWriterHealth: how often and how long receiving waited for
// room in the write queue (GetQueueWaits), and why the writer stopped (GetWriterError).
#include "OrvaneLogger/OrvaneLogger.hpp"
#include "OrvaneLogger/orvane.h"
#include "frame/entry_hold.h"
#include "frame/entry_lookup.h"
#include "logger/acquisition_thread.h"
#include "logger/logger_entry.h"

// Gives -1 without an entry and leaves both outputs untouched; otherwise 1 while the acquisition
// runs, else 0.
int32_t GetQueueWaits(int32_t dataSkt, uint32_t* episodes, double* waitedMs) {
    orvane::DataHold data(dataSkt, orvane::HoldKind::kShared);
    if (!orvane::RequireEntry(data.get(), "data", dataSkt)) return -1;
    const Shared<AcquisitionThread> record = orvane::ThreadRecordOf(*data);
    if (episodes != nullptr) *episodes = record ? record->queueWaits.episodes.load() : 0;
    // Counted in microseconds, handed out in milliseconds: 2500 becomes 2.5. Without a thread
    // record it is 0.
    if (waitedMs != nullptr)
        *waitedMs = record ? static_cast<double>(record->queueWaits.waitedUs.load()) / 1000.0 : 0.0;
    return data->running.load() ? 1 : 0;
}

int32_t GetWriterError(int32_t dataSkt, char* text, int32_t size) {
    orvane::DataHold data(dataSkt, orvane::HoldKind::kShared);
    if (!orvane::RequireEntry(data.get(), "data", dataSkt)) return -1;
    const Shared<AcquisitionThread> record = orvane::ThreadRecordOf(*data);
    // Emptied before the record check, so that a return of 0 there leaves no old text.
    if (text != nullptr && size > 0) text[0] = '\0';
    if (!record) return 0;
    // A negative size must not reach the cast, which would make it huge; as 0, Get returns the
    // code alone.
    return record->writerFailure.Get(text,
                                     text != nullptr && size > 0 ? static_cast<size_t>(size) : 0);
}
