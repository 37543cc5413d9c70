#include "util/split.h"

#include <climits>
#include <cstring>

#include "OrvaneLogger/util.hpp"

namespace orvane {

int SplitBounded(char* text, const char* delimiters, char (*rows)[256], int maxRows) {
    if (text == nullptr) return 0;
    if (delimiters == nullptr) delimiters = "";
    int count = 0;
    char* cursor = text;
    for (;;) {
        cursor += std::strspn(cursor, delimiters);
        if (*cursor == '\0') break;
        const char* token = cursor;
        cursor += std::strcspn(cursor, delimiters);
        if (rows != nullptr && count < maxRows) {
            size_t length = static_cast<size_t>(cursor - token);
            if (length > static_cast<size_t>(kSplitRowChars)) length = kSplitRowChars;
            std::memcpy(rows[count], token, length);
            rows[count][length] = '\0';
        }
        if (count < INT_MAX) ++count;
        // Only the delimiter that ends a token is overwritten; later ones in the same run
        // are skipped by the next strspn.
        if (*cursor != '\0') *cursor++ = '\0';
    }
    return count;
}

}  // namespace orvane
