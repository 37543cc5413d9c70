// The library's path mapping, offered to the programs beside it so that they find the library's
// files.
#include "platform/programs.h"
#include "platform/win32/native_path.h"

namespace orvane::platform {

std::string NativePath(const char* path) {
    return win32::NativePath(path);
}

}  // namespace orvane::platform
