// The exported text, hex and conversion helpers on any text.
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "OrvaneLogger/util.hpp"
#include "fuzz/fuzz_support.h"

// Cuts the input into small numeric arguments, delimiters and a text, then passes them through the
// helpers in turn. The number parsed from the text feeds the later hex, binary and float steps. A
// broken length bound or round trip traps; the other calls only have to return.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orvane::fuzz::Input input(data, size);
    const int start = static_cast<int8_t>(input.Byte());
    const int length = static_cast<int8_t>(input.Byte());
    // At most 63, so the count stays within the 64 entries of `bytes`.
    const int16_t count = static_cast<int16_t>(input.Byte() % 64);
    const std::string delimiters = input.Bytes(input.Byte() % 4);
    std::string text = input.Rest();
    if (text.size() > 255) text.resize(255);
    text = std::string(text.c_str());  // the helpers take NUL-terminated texts

    std::vector<char> copy(text.begin(), text.end());
    copy.resize(512, '\0');
    char out[512] = {};
    Mid(copy.data(), start, length, out);
    if (std::strlen(out) > text.size()) __builtin_trap();

    static char rows[256][256];
    // Split gets its own copy, so the later helpers still read the original text.
    std::vector<char> toSplit(copy);
    std::string delimiterText(delimiters.c_str());
    if (!delimiterText.empty()) Split(toSplit.data(), &delimiterText[0], rows);

    unsigned char bytes[64] = {};
    toByteArr(copy.data(), bytes, count);
    unsigned char byte = 0;
    HexStrToByte(copy.data(), &byte);
    uint32_t value = 0;
    HexStrToLong(copy.data(), &value);
    // LongtoHexStr and HexStrToLong undo each other.
    uint32_t back = 0;
    HexStrToLong(LongtoHexStr(static_cast<int32_t>(value)), &back);
    if (back != value) __builtin_trap();

    unsigned char bits[32] = {};
    // The remainder is 0 to 32, which fits `bits`: a count of 40 becomes 7.
    toBinary(value, static_cast<int16_t>(count % 33), bits);

    wchar_t wide[512] = {};
    CharToWide(copy.data(), wide);
    char narrow[2048] = {};
    WideToChar(wide, narrow);
    // WideToChar writes exactly WStrlen bytes, the terminator included.
    const unsigned int needed = WStrlen(wide);
    if (needed > 0 && std::strlen(narrow) + 1 != needed) __builtin_trap();

    char folder[512] = {};
    GetPath(copy.data(), folder);

    float f = 0.0f;
    std::memcpy(&f, &value, sizeof f);
    // NaN fails `f == f` and skips the comparison, as its bits may change when passed as a float.
    if (f == f && FloatToHex(HexToFloat(value)) != value) __builtin_trap();
    float scaled = 0.0f;
    // Outside the check above, so NaN and infinities reach toScale too.
    toScale(f, -1.0f, 1.0f, 0.0f, 10.0f, &scaled);
    return 0;
}
