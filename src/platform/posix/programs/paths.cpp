// The library's path mapping, offered to the programs beside it so that they find the library's
// files.
#include "platform/posix/native_path.h"
#include "platform/programs.h"

namespace orvane::platform {

std::string NativePath(const char* path) {
    return posix::NativePath(path);
}

}  // namespace orvane::platform
