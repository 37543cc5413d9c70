// Where the tool ends a run (target, duration, Ctrl-C) the stop reaches the module while it
// streams, so the files may end inside a scan, or past a target that the tool keeps. The
// tool ends such runs on whole scans, and on the target exactly: it cuts what lies past the
// end from the end of the files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/records/sample_files.h"

namespace orvane::tools {

// Cuts the samples past the last whole scan of `channels`, and past `maxScans` scans when it
// is not 0, from the end of the files (the last file, and earlier ones when the last is
// shorter). `*cut` tells how many samples; false (and a message) when a file cannot be
// changed. `files` is updated to the new sizes.
bool CutToWholeScans(std::vector<SampleFile>* files, int channels, uint64_t maxScans, uint64_t* cut,
                     std::string* error);

}  // namespace orvane::tools
