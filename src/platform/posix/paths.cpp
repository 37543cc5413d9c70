// Windows-style paths on POSIX: a drive prefix "X:" maps to $ORVANE_DRIVE_ROOT/x (default
// /mnt, as WSL mounts drives) and backslashes become slashes.
#include <cctype>
#include <cstdlib>
#include <string>

#include "platform/posix/native_path.h"

namespace orvane::platform::posix {

std::string NativePath(const char* path) {
    if (path == nullptr) return {};
    std::string result;
    const char* rest = path;
    if (std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
        const char* variable = std::getenv("ORVANE_DRIVE_ROOT");
        std::string root = variable != nullptr ? variable : "";
        if (root.empty()) root = "/mnt";
        result = root;
        result += '/';
        result += static_cast<char>(std::tolower(static_cast<unsigned char>(path[0])));
        rest = path + 2;
        if (*rest != '\\' && *rest != '/' && *rest != '\0') result += '/';
    }
    for (; *rest != '\0'; ++rest) result += (*rest == '\\') ? '/' : *rest;
    return result;
}

}  // namespace orvane::platform::posix
