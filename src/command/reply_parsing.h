// Reading values out of a module's reply lines, for the command exports.
//
// Every reply is read from the exports' zero-filled 256-byte reply buffer, so a position
// past the end of a short reply reads as NUL. The number readers work as the formatted
// input conversions the command protocol names ("%ld", "%lu", "%d", "%X", "%f"): leading
// blanks are skipped, as many characters are taken as form a number, and when no number
// can be read the destination keeps its value. They never read past the terminator, and a
// number too large for its destination is cut to the destination's width (its low bits)
// instead of overflowing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "OrvaneLogger/protocol.hpp"

namespace orvane {

// Size of every command and reply buffer of the command channel.
constexpr size_t kReplySize = protocol::kLineSize;

// The character at `position` taken as a digit: its code minus the code of '0', without a
// range test (a NUL gives -48). `position` lies inside the reply buffer.
int DigitAt(const char* reply, size_t position);

// Signed decimal ("%ld", "%d") read from `text`. False when no number can be read. A value
// beyond 64 bits saturates there before the caller cuts it to its own width.
bool ReadSigned(const char* text, int64_t* value);

// Unsigned decimal ("%lu"): a leading minus sign negates, modulo 2^64, as the conversion
// does. False when no number can be read.
bool ReadUnsigned(const char* text, uint64_t* value);

// Hexadecimal ("%X", or "%08X" with `maxChars` 8): an optional sign and 0x prefix are
// allowed; at most `maxChars` characters after the leading blanks are looked at (0 means
// no limit). False when no hexadecimal digit can be read.
bool ReadHex(const char* text, size_t maxChars, uint64_t* value);

// Floating point ("%f") into `value`; false, and `value` untouched, when no number can be
// read.
bool ReadFloat(const char* text, float* value);

// Copies at most `count` characters of `reply` from `position` on, fewer when the reply
// ends sooner, into `out` (room for count + 1) and terminates it.
void CopyField(const char* reply, size_t position, size_t count, char* out);

// The low 16 or 32 bits of a parsed number, as a fixed-width destination receives them.
inline int16_t Low16(uint64_t bits) {
    return static_cast<int16_t>(static_cast<uint16_t>(bits));
}
inline uint32_t Low32(uint64_t bits) {
    return static_cast<uint32_t>(bits);
}

}  // namespace orvane
