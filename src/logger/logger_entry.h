// What the connection lists need of an OrvaneLogger entry beyond its public interface.
#pragma once

#include "OrvaneLogger/OrvaneLogger.hpp"
#include "logger/acquisition_thread.h"

namespace orvane {

// The entry's thread record, read or replaced under the registry lock: a call that reads it
// from another thread (GetWriterHealth) never meets a record that Start frees meanwhile.
Shared<AcquisitionThread> ThreadRecordOf(const OrvaneLogger& entry);
void PublishThreadRecord(OrvaneLogger& entry, const Shared<AcquisitionThread>& record);

// Lets go of every shared handle of the entry (stopwatches, file records, thread record),
// for an entry that is discarded without its destructor: the add's temporary entry, whose
// stored copy owns the socket and shares the handles.
void ReleaseShared(OrvaneLogger& entry);

}  // namespace orvane
