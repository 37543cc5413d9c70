// Reply readers of the command exports. They use the strto* family, which reports where a
// number ends and saturates instead of overflowing, and cut the result explicitly.
#include "command/reply_parsing.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace orvane {

namespace {

// True when the text, after leading blanks and an optional sign, begins with a digit of
// the given base: only then does the conversion read a number.
bool StartsNumber(const char* text, int base) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (std::isspace(*p)) ++p;
    if (*p == '+' || *p == '-') ++p;
    return base == 16 ? std::isxdigit(*p) != 0 : std::isdigit(*p) != 0;
}

}  // namespace

int DigitAt(const char* reply, size_t position) {
    return static_cast<int>(static_cast<unsigned char>(reply[position])) - '0';
}

bool ReadSigned(const char* text, int64_t* value) {
    if (!StartsNumber(text, 10)) return false;
    *value = static_cast<int64_t>(std::strtoll(text, nullptr, 10));
    return true;
}

bool ReadUnsigned(const char* text, uint64_t* value) {
    if (!StartsNumber(text, 10)) return false;
    *value = static_cast<uint64_t>(std::strtoull(text, nullptr, 10));
    return true;
}

bool ReadHex(const char* text, size_t maxChars, uint64_t* value) {
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    // The field width counts from the first character after the blanks.
    char field[kReplySize];
    const size_t limit = (maxChars == 0 || maxChars >= sizeof field) ? sizeof field - 1 : maxChars;
    CopyField(text, 0, limit, field);
    if (!StartsNumber(field, 16)) return false;
    *value = static_cast<uint64_t>(std::strtoull(field, nullptr, 16));
    return true;
}

bool ReadFloat(const char* text, float* value) {
    char* end = nullptr;
    const float parsed = std::strtof(text, &end);
    if (end == text) return false;
    *value = parsed;
    return true;
}

void CopyField(const char* reply, size_t position, size_t count, char* out) {
    const size_t length = strnlen(reply + position, count);
    std::memcpy(out, reply + position, length);
    out[length] = '\0';
}

}  // namespace orvane
