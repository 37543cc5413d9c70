// The sample files that dump and plot read: files named on the command line as they are,
// folders as the sample files below them in written order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::tools {

struct InputFiles {
    std::vector<std::string> paths;
    uint64_t bytes = 0;
};

// False, with a message, when a folder holds no sample files, or files of several modules
// and no `tag` chooses one.
bool ResolveInputs(const std::vector<std::string>& inputs, const std::string& tag,
                   InputFiles* files, std::string* error);

}  // namespace orvane::tools
