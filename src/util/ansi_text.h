// Wide text to the ANSI code page, for the library's own code.
#pragma once

#include <string>

namespace orvane {

// Converts the wide text into `out` (without the terminator). False, with `out` empty,
// when the text is null or cannot be converted.
bool ToAnsi(const wchar_t* text, std::string* out);

}  // namespace orvane
