// The run's output folder, made and tried before anything is sent to the module, so a
// folder that cannot take the files is found at the start and not after a whole run.
#pragma once

#include <string>

namespace orvane::tools {

// The folder as a native absolute path, made if missing, and shown to take a file (one is
// written and removed). Windows-style folders ("D:\data") are taken the way the library
// takes them. False with a message when it cannot be used.
bool PrepareFolder(const std::string& folder, std::string* native, std::string* error);

}  // namespace orvane::tools
