// The POSIX backend's path mapping, used by its file functions and offered to peers
// through peer.h's NativePath.
#pragma once

#include <string>

namespace orvane::platform::posix {

// A Windows-style path ("D:\\Debug\\execption.txt") as a path of this machine.
std::string NativePath(const char* path);

}  // namespace orvane::platform::posix
