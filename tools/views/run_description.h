// What the live view knows of a run besides its live state: the run's metadata as it
// started (module, settings, start time), where its files are and which were there before.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "tools/records/run_metadata.h"
#include "tools/records/sample_scale.h"

namespace orvane::tools::live {

struct RunDescription {
    RunMetadata metadata;  // as written when logging began
    std::string metadataPath;
    std::string libraryLogPath;  // empty without --library-log
    // Where the run's files are: the folder, the module's file tag, and the files that were
    // there before the run (not part of it).
    std::string folder, tag;
    std::set<std::string> before;
    SampleScale scale;  // how the view shows values (--volts, --unsigned)
    // The library's data connection of the module, whose ring of live samples /api/tap
    // streams; -1 for none.
    int32_t dataSocket = -1;
};

}  // namespace orvane::tools::live
