// What the connection lists need of an OrvaneCmd entry beyond its public interface.
#pragma once

#include "OrvaneLogger/OrvaneCmd.hpp"

namespace orvane {

// Lets go of every shared handle of the entry (its stopwatch), for an entry that is
// discarded without its destructor: the add's temporary entry, whose stored copy owns the
// socket and shares the handle.
void ReleaseShared(OrvaneCmd& entry);

}  // namespace orvane
