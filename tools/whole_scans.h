// Where the tool ends a run (target, duration, Ctrl-C) the stop reaches the module while it
// streams, so the files may end inside a scan. The tool ends runs on whole scans: it cuts
// the samples of the scan that was begun from the end of the last file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/sample_files.h"

namespace orvane::tools {

// Cuts the samples past the last whole scan of `channels` from the end of the files (the
// last file, and earlier ones when the last is shorter). Returns the samples cut; false
// (and a message) when a file cannot be changed. `files` is updated to the new sizes.
bool CutToWholeScans(std::vector<SampleFile>* files, int channels, uint64_t* cut,
                     std::string* error);

}  // namespace orvane::tools
