// The file change, as the acquisition thread decides it and the writer carries it out.
#pragma once

#include <cstdint>

#include "platform/platform.h"

class OrvaneLogger;

namespace orvane::logger {

// The samples at the end of the stream so far that begin a scan not complete yet (the
// stream's first `samples` samples, `chCnt` to a scan); 0 without channels, where there is
// no scan to keep whole.
uint32_t ScanRemainder(int32_t chCnt, uint64_t samples);

// Whether a file change that is due at a receive of `words` samples takes place there.
// Outside packet mode it waits for a receive that holds a scan boundary.
bool FileChangeTakesPlace(bool packetMode, int32_t chCnt, uint64_t samples, uint32_t words);

// Closes the current sample file and opens the one named for the local time `t`, as
// ChangeTimeStamp does, without touching the file's age (its owner set it at the receive).
void ChangeSampleFile(OrvaneLogger& entry, const platform::LocalTime& t);

}  // namespace orvane::logger
