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
