#include <cstdio>
#include <string>

#include "OrvaneLogger/util.hpp"
#include "platform/platform.h"

namespace {

// The longest path MKDIR takes, the longest a Windows path can be; a longer one is left
// alone. The length is measured with this bound, so an unterminated text is not run off.
constexpr size_t kMaxFolderPath = 32767;

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

bool IsDrivePrefix(const char* path) {
    const char letter = path[0];
    return ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')) && path[1] == ':';
}

}  // namespace

void MKDIR(char const* path) {
    if (path == nullptr) return;
    size_t length = 0;
    while (length <= kMaxFolderPath && path[length] != '\0') ++length;
    if (length == 0 || length > kMaxFolderPath) return;

    // Each level of the path, from the top down, is created unless it is a folder already.
    // A level that cannot be created does not stop the walk: a level that exists but cannot
    // be looked at (a network share) lets the ones below it succeed, and below a level
    // that is really missing every creation simply fails. A drive is never created.
    const size_t first = IsDrivePrefix(path) ? 2 : 0;
    for (size_t end = first + 1; end <= length; ++end) {
        const bool levelEnds = end == length || IsSeparator(path[end]);
        if (!levelEnds || IsSeparator(path[end - 1])) continue;
        const std::string level(path, end);
        if (!orvane::platform::IsDirectory(level.c_str())) {
            orvane::platform::CreateDirectory(level.c_str());
        }
    }
}

void WMKDIR(wchar_t const* path) {
    // The folder is made from the wide text itself, so characters outside the ANSI code
    // page survive. A null path names no folder; creating it fails as for an empty path.
    const uint32_t error = orvane::platform::CreateDirectoryWide(path);
    if (error != 0) {
        // The last two numbers are the codes of a missing path and of an existing name,
        // printed for reference whatever the error was.
        std::printf("false  %lu , %lu, %lu\n", static_cast<unsigned long>(error), 3ul, 183ul);
    }
}
