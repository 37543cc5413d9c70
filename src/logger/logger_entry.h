// What the connection lists need of an OrvaneLogger entry beyond its public interface.
#pragma once

#include "OrvaneLogger/OrvaneLogger.hpp"

namespace orvane {

// Lets go of every shared handle of the entry (stopwatches, file records, thread record),
// for an entry that is discarded without its destructor: the add's temporary entry, whose
// stored copy owns the socket and shares the handles.
void ReleaseShared(OrvaneLogger& entry);

}  // namespace orvane
