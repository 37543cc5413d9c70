// Bounded copies of texts into the fixed fields of the file records.
#pragma once

#include <cstddef>
#include <cstring>

namespace orvane::logger {

// Copies `source` (null counts as empty) into `destination` of `size` characters with its
// terminator. Returns false, leaving `destination` empty, when it does not fit whole: a
// shortened folder or file name could name another file.
inline bool CopyWhole(char* destination, size_t size, const char* source) {
    if (source == nullptr) source = "";
    const size_t length = std::strlen(source);
    if (length >= size) {
        destination[0] = '\0';
        return false;
    }
    std::memcpy(destination, source, length + 1);
    return true;
}

}  // namespace orvane::logger
