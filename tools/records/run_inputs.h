// Inputs that name a run rather than its files: a run's metadata file, or a folder with
// --run choosing one of the runs whose metadata lies in it. Both stand for the run's files
// in written order.
#pragma once

#include <string>
#include <vector>

namespace orvane::tools {

// `inputs` with every run named by its metadata file, and every folder when `run` is given,
// replaced by the run's sample files (those that are there; a missing one is warned of on
// standard error). False with a message when a metadata file cannot be read or `run` names
// no run of a folder.
bool ExpandRunInputs(const std::vector<std::string>& inputs, const std::string& run,
                     std::vector<std::string>* expanded, std::string* error);

// The metadata files directly in `folder`, sorted by name.
std::vector<std::string> RunsIn(const std::string& folder);

}  // namespace orvane::tools
