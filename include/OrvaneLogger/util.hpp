// Conversion, text, file-system and profile-file helpers offered to the host.
#pragma once

#include <cstdint>

#include "OrvaneLogger/orvane_export.h"

// Bit i of `value` (i modulo 32) as the byte 0 or 1 in bits[i], for i < bitCount.
ORVANE_EXPORT void toBinary(uint32_t value, int16_t bitCount, unsigned char* const bits);
// Wide text to the ANSI code page; `out` must hold WStrlen(text) bytes.
ORVANE_EXPORT void WideToChar(wchar_t* text, char* const out);
// ANSI code page to wide text; `out` must hold the characters and the terminator.
ORVANE_EXPORT void CharToWide(char* const text, wchar_t* out);
// Bytes that the ANSI form of the wide text needs, terminator included.
ORVANE_EXPORT unsigned int WStrlen(wchar_t* text);
// At most `length` characters of `source` from `start`, NUL-padded, then out[length] = NUL.
ORVANE_EXPORT void Mid(char* source, int start, int length, char* out);
// Splits `text` (modified) at any delimiter into rows of 256 characters; returns the tokens.
ORVANE_EXPORT int Split(char* const text, char* delimiters, char (*const rows)[256]);
// Hex digit pairs after one leading character, into `count` bytes.
ORVANE_EXPORT void toByteArr(char* text, unsigned char* bytes, int16_t count);
ORVANE_EXPORT void HexStrToByte(char* text, unsigned char* value);
ORVANE_EXPORT void HexStrToLong(char* text, uint32_t* value);
// Upper-case hex text of the value, in a buffer of the calling thread.
ORVANE_EXPORT char* LongtoHexStr(int32_t value);
// The linear map taking inMin to outMin and inMax to outMax.
ORVANE_EXPORT void toScale(float value, float inMin, float inMax, float outMin, float outMax,
                           float* result);
ORVANE_EXPORT uint32_t FloatToHex(float value);
ORVANE_EXPORT float HexToFloat(uint32_t bits);

// The folder part of a backslash path, with its closing backslash.
ORVANE_EXPORT void GetPath(char* path, char* folder);
// True when the path can be opened for reading as a file.
ORVANE_EXPORT bool FileExist(char* path);
ORVANE_EXPORT void SetIni(wchar_t* file, wchar_t* section, wchar_t* key, wchar_t* value);
// At most 3 characters of the value; the empty text when it is missing.
ORVANE_EXPORT void GetIni(wchar_t* file, wchar_t* section, wchar_t* key, wchar_t* value);
// Creates the folder and every missing folder above it.
ORVANE_EXPORT void MKDIR(char const* path);
// Creates one folder; prints "false  <error> , 3, 183" on failure.
ORVANE_EXPORT void WMKDIR(wchar_t const* path);
