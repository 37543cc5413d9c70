// Private profile (INI) files through the system's own functions.

#include "platform/win32/windows_api.h"

#include <cwchar>
#include <string>

#include "platform/platform.h"
#include "platform/win32/native_path.h"

namespace orvane::platform {

namespace {

// Windows looks for a file name without a folder in the Windows folder; the interface
// takes it relative to the current directory, so such a name gets ".\" in front.
std::wstring ProfilePath(const wchar_t* file) {
    std::wstring native = win32::NativeWidePath(file);
    if (native.find_first_of(L"\\/:") == std::wstring::npos) return L".\\" + native;
    return native;
}

bool HasLineBreak(const wchar_t* text) {
    for (; text != nullptr && *text != L'\0'; ++text) {
        if (*text == L'\r' || *text == L'\n') return true;
    }
    return false;
}

}  // namespace

uint32_t GetProfileString(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue,
                          wchar_t* out, uint32_t size, const wchar_t* file) {
    if (out == nullptr || size == 0) return 0;
    if (file == nullptr) {
        // No file holds nothing: the default (or an empty list) is the answer.
        const wchar_t* fallback =
            (section != nullptr && key != nullptr && defaultValue != nullptr) ? defaultValue : L"";
        const size_t length = std::wcslen(fallback);
        const size_t count = length < size - 1 ? length : size - 1;
        std::wmemcpy(out, fallback, count);
        out[count] = L'\0';
        if (section == nullptr || key == nullptr) {
            if (size > 1) out[1] = L'\0';
        }
        return static_cast<uint32_t>(count);
    }
    const std::wstring path = ProfilePath(file);
    return GetPrivateProfileStringW(section, key, defaultValue, out, size, path.c_str());
}

bool WriteProfileString(const wchar_t* section, const wchar_t* key, const wchar_t* value,
                        const wchar_t* file) {
    if (file == nullptr) return false;
    // A line break inside a name or a value would end its line and let the rest pass for
    // other keys or sections: such a write is refused and the file left as it is.
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return false;
    const std::wstring path = ProfilePath(file);
    return WritePrivateProfileStringW(section, key, value, path.c_str()) != 0;
}

}  // namespace orvane::platform
