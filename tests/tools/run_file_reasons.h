// The run file of a run's folder and why each of its files began, for the tests of files
// split by size and on command.
#pragma once

#include <string>
#include <vector>

#include "tools/records/run_metadata.h"

namespace orvane::test {

// The one run file below `folder` (a test failure when there is none).
orvane::tools::RunMetadata RunFileIn(const std::string& folder);

// The reason each file of the run began, in the files' order.
std::vector<std::string> ReasonsOf(const orvane::tools::RunMetadata& metadata);

}  // namespace orvane::test
