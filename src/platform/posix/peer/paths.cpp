// The library's path mapping, offered to peers so that they find the library's files.
#include "platform/peer.h"
#include "platform/posix/native_path.h"

namespace orvane::platform {

std::string NativePath(const char* path) {
    return posix::NativePath(path);
}

}  // namespace orvane::platform
