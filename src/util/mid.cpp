#include <cstring>

#include "OrvaneLogger/util.hpp"

void Mid(char* source, int start, int length, char* out) {
    // out[length] is the last byte written, so a negative length writes nothing at all.
    if (out == nullptr || length < 0) return;
    // A start before the source or past its terminator copies nothing: the result is then
    // `length` NULs and the final one. The source is never read beyond its terminator.
    const char* from = "";
    if (source != nullptr && start >= 0) {
        int reached = 0;
        while (reached < start && source[reached] != '\0') ++reached;
        if (reached == start) from = source + start;
    }
    // strncpy fills the rest of the `length` characters with NULs when the source ends sooner.
    std::strncpy(out, from, static_cast<size_t>(length));
    out[length] = '\0';
}
