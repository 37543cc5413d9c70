// The exported wide-text conversions, in a file of their own (as every export beside internal
// code is), so that a program linking the util layer for ToAnsi never gets a second copy of
// them. Wide texts are the platform's wchar_t; narrow texts are in the ANSI code page.
#include <cstring>
#include <string>

#include "OrvaneLogger/util.hpp"
#include "platform/platform.h"
#include "util/ansi_text.h"

unsigned int WStrlen(wchar_t* text) {
    if (text == nullptr) return 0;
    const int size = orvane::platform::WideToAnsi(text, -1, nullptr, 0);
    return size > 0 ? static_cast<unsigned int>(size) : 0u;
}

void WideToChar(wchar_t* text, char* const out) {
    if (out == nullptr) return;
    // The caller's buffer receives exactly WStrlen(text) bytes, terminator included, and
    // none when the text cannot be converted (WStrlen 0).
    std::string converted;
    if (!orvane::ToAnsi(text, &converted)) return;
    std::memcpy(out, converted.c_str(), converted.size() + 1);
}

void CharToWide(char* const text, wchar_t* out) {
    if (text == nullptr || out == nullptr) return;
    // The caller's buffer must hold the converted text; the conversion is told exactly that
    // size, so it writes the characters and the terminator and nothing beyond.
    const int size = orvane::platform::AnsiToWide(text, -1, nullptr, 0);
    if (size <= 0) return;
    orvane::platform::AnsiToWide(text, -1, out, size);
}
