// Small pieces of JSON text: strings escaped so that any bytes give valid JSON, and numbers
// that are never NaN or infinite.
#pragma once

#include <string>

namespace orvane::tools::live {

// `text` as a JSON string with its quotes. Control characters, quotes and backslashes are
// escaped; bytes above 0x7F are taken as Latin-1 (module names and file names are bytes of
// unknown encoding), so the result is always valid UTF-8 JSON.
std::string JsonString(const std::string& text);

// A number with up to `decimals` decimals; "null" for NaN and infinities.
std::string JsonNumber(double value, int decimals = 3);

}  // namespace orvane::tools::live
