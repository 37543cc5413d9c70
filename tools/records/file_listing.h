// The list of a run's files in its summary: all of them when few, else the first and the
// last three around a count of the rest.
#pragma once

#include <string>
#include <vector>

#include "tools/records/sample_files.h"

namespace orvane::tools {

void PrintFiles(const std::vector<SampleFile>& files, const std::string& folder);

}  // namespace orvane::tools
