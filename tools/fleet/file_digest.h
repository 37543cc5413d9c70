// The SHA-256 of a file, for the events that tell a file is closed: whoever takes the
// file over (a copy to the lab's store) can tell it arrived whole.
#pragma once

#include <string>

namespace orvane::tools::fleet {

// The digest as 64 lowercase hex digits; false (and why) when the file cannot be read.
bool Sha256OfFile(const std::string& path, std::string* hex, std::string* error);

}  // namespace orvane::tools::fleet
