// Wide text and the ANSI code page: on POSIX the code page is UTF-8 and wchar_t holds
// UTF-32 code points. What cannot be converted becomes '?', as with CP_ACP on Windows.
#include <cwchar>
#include <string>

#include "platform/platform.h"

namespace orvane::platform {

namespace {

// Converts text both ways between wchar_t code points and UTF-8 bytes. Each public function first
// builds the whole result in a local string, then reports its size, refuses, or copies it out, so
// a caller can ask for the size with destinationSize 0 and call again with a buffer. The encoder
// and decoder share one test for valid code points, which rejects surrogates and values above
// 0x10FFFF.
bool IsScalar(uint32_t c) {
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

void EncodeUtf8(uint32_t c, std::string& out) {
    if (!IsScalar(c)) {
        out += '?';
    } else if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // Three bytes carry 4, 6 and 6 bits: 0x20AC becomes E2 82 AC.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one UTF-8 sequence at `s` (at most `left` bytes); returns its length, and '?'
// in `c` for a malformed one (which then counts one byte).
size_t DecodeUtf8(const unsigned char* s, size_t left, uint32_t* c) {
    const unsigned char b = s[0];
    size_t length;
    uint32_t value;
    if (b < 0x80) {
        *c = b;
        return 1;
    } else if ((b & 0xE0) == 0xC0) {
        length = 2;
        value = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        length = 3;
        value = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        length = 4;
        value = b & 0x07;
    } else {
        *c = '?';
        return 1;
    }
    // Checked before the loop so that it never reads past the input: E2 as the last byte gives '?'
    // and counts one byte.
    if (length > left) {
        *c = '?';
        return 1;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((s[i] & 0xC0) != 0x80) {
            *c = '?';
            return 1;
        }
        value = (value << 6) | (s[i] & 0x3F);
    }
    // Indexed by length, the least value that needs that many bytes. C0 AF decodes to 0x2F, below
    // 0x80, so this overlong form gives a single '?' for both bytes.
    static const uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    *c = (value < kSmallest[length] || !IsScalar(value)) ? '?' : value;
    return length;
}

}  // namespace

int WideToAnsi(const wchar_t* source, int sourceLength, char* destination, int destinationSize) {
    if (source == nullptr || destinationSize < 0) return 0;
    // A negative length takes in the terminator, which the result then counts; an explicit length
    // converts just that many units and adds no terminator.
    const size_t count =
        sourceLength < 0 ? std::wcslen(source) + 1 : static_cast<size_t>(sourceLength);
    std::string out;
    for (size_t i = 0; i < count; ++i) EncodeUtf8(static_cast<uint32_t>(source[i]), out);
    if (destinationSize == 0) return static_cast<int>(out.size());
    // A buffer that is too small gets nothing, not a cut-off text.
    if (destination == nullptr || out.size() > static_cast<size_t>(destinationSize)) return 0;
    out.copy(destination, out.size());
    return static_cast<int>(out.size());
}

int AnsiToWide(const char* source, int sourceLength, wchar_t* destination, int destinationSize) {
    if (source == nullptr || destinationSize < 0) return 0;
    const size_t count = sourceLength < 0 ? std::char_traits<char>::length(source) + 1
                                          : static_cast<size_t>(sourceLength);
    std::wstring out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(source);
    for (size_t i = 0; i < count;) {
        uint32_t c = 0;
        // At least one byte is consumed each time, so malformed input cannot stall the loop.
        i += DecodeUtf8(bytes + i, count - i, &c);
        out += static_cast<wchar_t>(c);
    }
    if (destinationSize == 0) return static_cast<int>(out.size());
    if (destination == nullptr || out.size() > static_cast<size_t>(destinationSize)) return 0;
    out.copy(destination, out.size());
    return static_cast<int>(out.size());
}

}  // namespace orvane::platform
