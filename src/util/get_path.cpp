#include <cstring>
#include <string>

#include "OrvaneLogger/util.hpp"
#include "util/split.h"

namespace {

// The scratch table that the components of a path are split into.
constexpr int kPathRows = 128;

// The length of the last component of a backslash path, separators at its end skipped:
// what the last row of the table holds when the table is large enough.
size_t LastComponentLength(const char* path, size_t length) {
    size_t end = length;
    while (end > 0 && path[end - 1] == '\\') --end;
    size_t start = end;
    while (start > 0 && path[start - 1] != '\\') --start;
    return end - start;
}

}  // namespace

void GetPath(char* path, char* folder) {
    if (path == nullptr || folder == nullptr) return;
    const size_t length = std::strlen(path);
    // The split works on a copy: the caller's path stays unchanged.
    std::string copy(path, length);
    char rows[kPathRows][256];
    const int count = orvane::SplitBounded(&copy[0], "\\", rows, kPathRows);
    // The folder is the path without its last component, so a path that ends in a
    // backslash loses the length of the component before it (C:\dir\sub\ gives C:\dir\s).
    // A path without any component (empty, or backslashes only) is all folder. When the
    // table cannot give the last component (more than 128 components, or a last one cut to
    // 255 characters), its length is measured in the path itself.
    size_t last = 0;
    if (count > 0 && count <= kPathRows) last = std::strlen(rows[count - 1]);
    if (count > kPathRows || last == static_cast<size_t>(orvane::kSplitRowChars)) {
        last = LastComponentLength(path, length);
    }
    const size_t kept = length - last;
    std::memcpy(folder, path, kept);
    folder[kept] = '\0';
}
