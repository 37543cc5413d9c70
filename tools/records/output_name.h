// Where plot and export write when no -o is given: into the current folder, named for the
// run (its metadata file's name) or else for the first input.
#pragma once

#include <string>

#include "tools/records/input_files.h"

namespace orvane::tools {

// "orvane-run-2024_05_01_12_00_00.svg" for `extension` ".svg".
std::string DefaultOutputName(const InputFiles& files, const std::string& firstInput,
                              const std::string& extension);

}  // namespace orvane::tools
