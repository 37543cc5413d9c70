// The profile (INI) reader and writer: any file content read, then a section, key and
// value written into it and read back; SetIni and GetIni, the exported pair, on top.
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>

#include "OrvaneLogger/util.hpp"
#include "fuzz/fuzz_support.h"
#include "platform/platform.h"

namespace {

// A name of letters, digits and '_' (sections and keys), at least one character.
std::wstring Name(orvane::fuzz::Input& input) {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
    std::wstring name;
    const size_t length = 1 + input.Byte() % 12;
    for (size_t i = 0; i < length; ++i) name += static_cast<wchar_t>(kChars[input.Byte() % 63]);
    return name;
}

// A value without the characters the profile rules treat specially (blanks at the ends,
// quotes, line ends, NUL).
std::wstring Value(orvane::fuzz::Input& input) {
    static const char kChars[] = "abcXYZ019_.,-+=;:[]() ";
    std::wstring value;
    const size_t length = input.Byte() % 40;
    for (size_t i = 0; i < length; ++i) value += static_cast<wchar_t>(kChars[input.Byte() % 22]);
    while (!value.empty() && value.back() == L' ') value.pop_back();
    while (!value.empty() && value.front() == L' ') value.erase(0, 1);
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orvane::fuzz::Input input(data, size);
    const std::wstring section = Name(input);
    const std::wstring key = Name(input);
    const std::wstring value = Value(input);
    const std::string content = input.Rest();

    const std::string path = orvane::fuzz::WorkFolder() + "/fuzz.ini";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
    std::wstring widePath(path.begin(), path.end());

    wchar_t out[300] = {};
    orvane::platform::GetProfileString(section.c_str(), key.c_str(), L"none", out, 300,
                                       widePath.c_str());
    if (!orvane::platform::WriteProfileString(section.c_str(), key.c_str(), value.c_str(),
                                              widePath.c_str()))
        return 0;
    orvane::platform::GetProfileString(section.c_str(), key.c_str(), L"none", out, 300,
                                       widePath.c_str());
    if (value != out) __builtin_trap();  // what was written is read back

    std::wstring sectionText = section, keyText = key, valueText = value;
    SetIni(&widePath[0], &sectionText[0], &keyText[0], &valueText[0]);
    wchar_t three[4] = {};
    GetIni(&widePath[0], &sectionText[0], &keyText[0], three);
    if (value.substr(0, 3) != three) __builtin_trap();
    return 0;
}
