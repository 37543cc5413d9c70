// The library's path mapping, offered to peers so that they find the library's files.
#include "platform/peer.h"
#include "platform/win32/native_path.h"

namespace orvane::platform {

std::string NativePath(const char* path) {
    return win32::NativePath(path);
}

}  // namespace orvane::platform
