#include <cstring>
#include <string>

#include "OrvaneLogger/util.hpp"
#include "platform/platform.h"
#include "util/ansi_text.h"

// Wide texts are the platform's wchar_t; narrow texts are in the ANSI code page. Characters
// the code page cannot hold become '?'.

namespace orvane {

bool ToAnsi(const wchar_t* text, std::string* out) {
    out->clear();
    if (text == nullptr) return false;
    const int size = platform::WideToAnsi(text, -1, nullptr, 0);
    if (size <= 0) return false;
    // The measured size counts the terminator, which std::string keeps behind its end.
    out->resize(static_cast<size_t>(size) - 1);
    if (platform::WideToAnsi(text, -1, &(*out)[0], size) != size) {
        out->clear();
        return false;
    }
    return true;
}

}  // namespace orvane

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
