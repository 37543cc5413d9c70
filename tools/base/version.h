// The versions that orvane-log reports: its own (--version) and the library's, which the
// run metadata records.
#pragma once

#include <string>

namespace orvane::tools {

// The version of the library the tool runs with.
std::string LibraryVersion();

// "orvane-log 0.1.0".
std::string ToolVersion();

// "orvane-log 0.1.0 (library 0.1.0)".
std::string VersionText();

}  // namespace orvane::tools
