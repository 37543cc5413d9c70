// What a stopped scan leaves on the data connection: bytes that the module sent before its
// stop took effect and that no acquisition took in.
#pragma once

#include "OrvaneLogger/OrvaneLogger.hpp"

namespace orvane::logger {

// Receives, acknowledges and drops what waits on the entry's data connection (within a
// bound), and logs how many bytes it dropped.
// Runs on the host's thread while the entry has no acquisition thread: it uses the entry's
// receive buffer.
void DropStoppedScanBytes(OrvaneLogger& entry);

}  // namespace orvane::logger
