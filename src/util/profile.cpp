#include "OrvaneLogger/util.hpp"
#include "platform/platform.h"

namespace {

// GetIni reads with this size, whatever the caller's buffer: at most 3 characters of the
// value and the terminator.
constexpr uint32_t kIniValueChars = 4;

}  // namespace

void SetIni(wchar_t* file, wchar_t* section, wchar_t* key, wchar_t* value) {
    // The profile rules apply unchanged: a null value removes the key, a null key the
    // section. The result is not looked at.
    orvane::platform::WriteProfileString(section, key, value, file);
}

void GetIni(wchar_t* file, wchar_t* section, wchar_t* key, wchar_t* value) {
    orvane::platform::GetProfileString(section, key, L"", value, kIniValueChars, file);
}
