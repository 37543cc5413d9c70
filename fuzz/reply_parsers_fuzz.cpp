// The reply parsers on any reply text, read as the command exports read it: from a
// zero-filled 256-byte buffer, at any position.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "command/reply_parsing.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orvane::fuzz::Input input(data, size);
    const size_t position = input.Byte() % orvane::kReplySize;
    const size_t maxChars = input.Byte() % 12;
    char reply[orvane::kReplySize] = {};
    const std::string text = input.Bytes(orvane::kReplySize - 1);
    std::memcpy(reply, text.data(), text.size());

    const char* at = reply + position;
    int64_t signedValue = 0;
    uint64_t unsignedValue = 0;
    uint64_t hexValue = 0;
    float floatValue = 0.0f;
    orvane::ReadSigned(at, &signedValue);
    orvane::ReadUnsigned(at, &unsignedValue);
    orvane::ReadHex(at, maxChars, &hexValue);
    // A failed read leaves the destination as it was.
    float untouched = 1.5f;
    if (!orvane::ReadFloat(at, &untouched) && untouched != 1.5f) std::abort();
    orvane::ReadFloat(at, &floatValue);
    (void)orvane::DigitAt(reply, position);

    char field[orvane::kReplySize + 1];
    const size_t count = input.Byte();
    orvane::CopyField(reply, position, count, field);
    if (std::strlen(field) > count) std::abort();
    return 0;
}
