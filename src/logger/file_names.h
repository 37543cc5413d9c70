// The names of a sample file and of its sub-folder, formed from the local time of the file
// change.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace orvane::logger {

// The sub-folder that groups the files of `folderMode` (empty for mode 0). Returns false
// for a mode without a grouping of its own, which groups as mode 1 does.
bool SubFolderName(int32_t folderMode, const platform::LocalTime& t, char* out, size_t size);

// "<tag>_YYYY_MM_DD_hh_mm_ss.bin", or ".txt" in packet mode.
void SampleFileName(const char* tag, bool packetMode, const platform::LocalTime& t, char* out,
                    size_t size);

}  // namespace orvane::logger
