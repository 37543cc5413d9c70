#include <cinttypes>
#include <cstdio>

#include "OrvaneLogger/util.hpp"

namespace {

// Hexadecimal text is read as "%X" reads the text "0x<text>" formatted into a scratch
// buffer of this size, so at most 13 characters of the text take part.
constexpr size_t kScratchChars = 16;

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The rule of the hexadecimal text exports: the value of the hex digits from the first
// character on (no blanks, no sign; they follow the "0x" prefix), up to the first character
// that is not one; 0 when there is none (an empty text, or one that starts with a non-digit or
// with its own "0x", which reads as "0x0x..." and stops after the first 0). A text longer
// than the scratch buffer holds is read from its bounded copy. The scan is written out
// rather than left to sscanf so that every platform agrees on what an overlong number
// gives: the low 32 bits of its value, that is its last eight digits.
uint32_t ReadLeadingHexDigits(const char* text) {
    char scratch[kScratchChars];
    std::snprintf(scratch, sizeof scratch, "0x%s", text);
    uint32_t value = 0;
    for (const char* digit = scratch + 2; HexDigitValue(*digit) >= 0; ++digit) {
        value = (value << 4) | static_cast<uint32_t>(HexDigitValue(*digit));
    }
    return value;
}

}  // namespace

void toByteArr(char* text, unsigned char* bytes, int16_t count) {
    if (text == nullptr || bytes == nullptr) return;
    // The leading character is skipped, then each byte takes the next two characters. A
    // text that ends early is never read past its terminator: a pair cut short is read from
    // what is left of it, and the bytes behind the end of the text become 0.
    const char* cursor = text;
    if (*cursor != '\0') ++cursor;
    for (int i = 0; i < count; ++i) {
        char pair[3] = {};
        for (int j = 0; j < 2 && *cursor != '\0'; ++j) pair[j] = *cursor++;
        bytes[i] = static_cast<unsigned char>(ReadLeadingHexDigits(pair) & 0xFFu);
    }
}

void HexStrToByte(char* text, unsigned char* value) {
    if (text == nullptr || value == nullptr) return;
    *value = static_cast<unsigned char>(ReadLeadingHexDigits(text) & 0xFFu);
}

void HexStrToLong(char* text, uint32_t* value) {
    if (text == nullptr || value == nullptr) return;
    *value = ReadLeadingHexDigits(text);
}

char* LongtoHexStr(int32_t value) {
    // One buffer per thread: a result stays valid until the same thread calls again, and
    // no other thread can overwrite it.
    thread_local char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%" PRIX32, static_cast<uint32_t>(value));
    return buffer;
}
