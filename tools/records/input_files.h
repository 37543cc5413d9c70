// The sample files that dump and plot read, and what they hold. Files named on the command
// line are taken as they are, folders as the sample files below them in written order.
// The shape of the data (channels, rate, packet mode) comes from the metadata file of the
// run that wrote them, unless the options give it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/records/file_input_options.h"
#include "tools/records/run_metadata.h"

namespace orvane::tools {

struct InputFiles {
    std::vector<std::string> paths;
    uint64_t bytes = 0;
    int channels = 0;
    double rate = 0.0;  // scans per second; 0: not known
    bool packetMode = false;
    std::vector<std::string> warnings;  // files read as a run's that its metadata does not list
    // When every file belongs to one run: its metadata, and the folder its paths are
    // relative to.
    bool oneRun = false;
    RunMetadata metadata;
    std::string metadataPath;
    std::string runFolder;
};

// False, with a message, when a folder holds no sample files or files of several modules
// (and no --tag chooses one), when a file belongs to no known run and no --channels is
// given, or when the files mix runs of different shapes.
bool ResolveInputs(const FileInputOptions& options, InputFiles* files, std::string* error);

}  // namespace orvane::tools
