// Private profile (INI) files with the Windows rules, for POSIX systems that have none.
//
// A file is a list of lines kept as the bytes they are (UTF-8): a write changes, adds or
// removes only the lines it has to, so comments, blank lines, odd lines and text in other
// encodings survive it. Lines are read ending in "\n" or "\r\n" and written ending in
// "\r\n", as Windows writes them. A line "[name]" starts a section (the name runs to the
// last ']'); inside a section a line "key=value" holds a key, and any other line that is not
// blank is a key without a value. Names are compared without regard to case or to the blanks
// around them; where a name occurs twice, the first occurrence counts. Values lose the
// blanks around them and one pair of matching quotes when read.
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/native_path.h"

namespace orvane::platform {
namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

struct Profile {
    std::vector<std::string> lines;  // without their line endings
    bool byteOrderMark = false;      // kept when the file is written back
};

std::string ToUtf8(const wchar_t* text) {
    std::string utf8;
    const int size = WideToAnsi(text, -1, nullptr, 0);
    if (size <= 1) return utf8;
    utf8.resize(static_cast<size_t>(size) - 1);
    if (WideToAnsi(text, -1, &utf8[0], size) != size) utf8.clear();
    return utf8;
}

std::wstring FromUtf8(const std::string& text) {
    std::wstring wide;
    if (text.empty()) return wide;
    const int length = static_cast<int>(text.size());
    const int size = AnsiToWide(text.data(), length, nullptr, 0);
    if (size <= 0) return wide;
    wide.resize(static_cast<size_t>(size));
    if (AnsiToWide(text.data(), length, &wide[0], size) != size) wide.clear();
    return wide;
}

bool IsBlank(wchar_t c) {
    return c == L' ' || c == L'\t';
}

template <typename Text>
Text Trim(const Text& text) {
    size_t start = 0;
    size_t end = text.size();
    while (start < end && IsBlank(static_cast<wchar_t>(text[start]))) ++start;
    while (end > start && IsBlank(static_cast<wchar_t>(text[end - 1]))) --end;
    return text.substr(start, end - start);
}

// Case folding over all of Unicode needs a UTF-8 locale; the host's own locale is not
// touched. Where the system has none, letters fold in ASCII only.
wchar_t FoldCase(wchar_t c) {
    // POSIX names no locale (locale_t)0: locale_t need not be a pointer.
    const auto noLocale = static_cast<locale_t>(0);  // NOLINT(modernize-use-nullptr)
    static const locale_t utf8Locale = [noLocale] {
        locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", noLocale);
        if (locale == noLocale) locale = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", noLocale);
        return locale;
    }();
    if (utf8Locale != noLocale) {
        return static_cast<wchar_t>(towlower_l(static_cast<wint_t>(c), utf8Locale));
    }
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

// `name` comes from the file (UTF-8, trimmed), `wanted` from the caller (trimmed).
bool SameName(const std::string& name, const std::wstring& wanted) {
    const std::wstring wide = FromUtf8(name);
    if (wide.size() != wanted.size()) return false;
    for (size_t i = 0; i < wide.size(); ++i) {
        if (FoldCase(wide[i]) != FoldCase(wanted[i])) return false;
    }
    return true;
}

// The name of a section header line, or false when the line is none.
bool SectionHeader(const std::string& line, std::string* name) {
    const std::string text = Trim(line);
    if (text.empty() || text[0] != '[') return false;
    const size_t close = text.rfind(']');
    const size_t end = close == std::string::npos ? text.size() : close;
    *name = Trim(text.substr(1, end - 1));
    return true;
}

// The key and raw value of a line inside a section, or false for a blank line.
bool KeyLine(const std::string& line, std::string* key, std::string* value) {
    const size_t equals = line.find('=');
    *key = Trim(line.substr(0, equals));
    *value = equals == std::string::npos ? std::string() : Trim(line.substr(equals + 1));
    return equals != std::string::npos || !key->empty();
}

enum class ReadResult { kRead, kMissing, kFailed };

// A file that exists but cannot be read is told apart from a missing one, so that a write
// never replaces a file it could not read.
ReadResult ReadProfile(const std::string& path, Profile* profile) {
    if (path.empty()) return ReadResult::kMissing;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return errno == ENOENT ? ReadResult::kMissing : ReadResult::kFailed;
    std::string bytes;
    char chunk[4096];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return ReadResult::kFailed;

    size_t start = 0;
    if (bytes.compare(0, 3, kByteOrderMark) == 0) {
        profile->byteOrderMark = true;
        start = 3;
    }
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        size_t lineEnd = end;
        if (lineEnd > start && bytes[lineEnd - 1] == '\r') --lineEnd;
        profile->lines.push_back(bytes.substr(start, lineEnd - start));
        start = end + 1;
    }
    return ReadResult::kRead;
}

// Writes the whole profile to a new file beside the old one and renames it over the old
// one, so that a failed write (a full disk) leaves the old file whole and a reader never
// sees half a file. The old file's permissions are kept; a link is written through.
bool WriteProfile(const std::string& path, const Profile& profile) {
    std::string target = path;
    if (char* resolved = realpath(path.c_str(), nullptr)) {
        target = resolved;
        std::free(resolved);
    }
    static std::atomic<unsigned> writeCount{0};
    const std::string temporary = target + ".~" + std::to_string(getpid()) + "." +
                                  std::to_string(writeCount.fetch_add(1)) + ".tmp";

    std::string bytes;
    if (profile.byteOrderMark) bytes += kByteOrderMark;
    for (const std::string& line : profile.lines) {
        bytes += line;
        bytes += "\r\n";
    }
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    written = std::fclose(file) == 0 && written;
    struct stat old {};
    if (written && stat(target.c_str(), &old) == 0) chmod(temporary.c_str(), old.st_mode & 07777);
    if (!written || std::rename(temporary.c_str(), target.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// The line index of the first section with that name, or -1.
long FindSection(const Profile& profile, const std::wstring& wanted) {
    std::string name;
    for (size_t i = 0; i < profile.lines.size(); ++i) {
        if (SectionHeader(profile.lines[i], &name) && SameName(name, wanted)) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

// The line index just past the section whose header is at `header`.
size_t SectionEnd(const Profile& profile, size_t header) {
    std::string name;
    size_t end = header + 1;
    while (end < profile.lines.size() && !SectionHeader(profile.lines[end], &name)) ++end;
    return end;
}

// The line index of the first key with that name in the section at `header`, or -1.
long FindKey(const Profile& profile, size_t header, const std::wstring& wanted,
             std::string* keyText, std::string* value) {
    const size_t end = SectionEnd(profile, header);
    for (size_t i = header + 1; i < end; ++i) {
        if (KeyLine(profile.lines[i], keyText, value) && SameName(*keyText, wanted)) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

std::wstring Unquote(const std::wstring& value) {
    if (value.size() >= 2 && (value[0] == L'"' || value[0] == L'\'') && value.back() == value[0]) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

uint32_t CopyText(const std::wstring& text, wchar_t* out, uint32_t size) {
    const size_t count = text.size() < size - 1 ? text.size() : size - 1;
    text.copy(out, count);
    out[count] = L'\0';
    return static_cast<uint32_t>(count);
}

// A list of names, each with its terminator, and one more terminator at the end. A list
// that does not fit has its last name cut and ends in two terminators; the result is then
// size - 2, as on Windows.
uint32_t CopyList(const std::vector<std::wstring>& names, wchar_t* out, uint32_t size) {
    if (size < 2) {
        out[0] = L'\0';
        return 0;
    }
    size_t used = 0;
    for (const std::wstring& name : names) {
        if (used + name.size() + 2 <= size) {
            name.copy(out + used, name.size());
            used += name.size();
            out[used++] = L'\0';
            continue;
        }
        if (used + 2 <= size) {
            const size_t room = size - used - 2;
            name.copy(out + used, room);
            out[used + room] = L'\0';
            out[used + room + 1] = L'\0';
        } else {
            out[used] = L'\0';
        }
        return size - 2;
    }
    out[used] = L'\0';
    if (names.empty()) out[1] = L'\0';
    return static_cast<uint32_t>(used);
}

void AddOnce(std::vector<std::wstring>* names, const std::string& name) {
    for (const std::wstring& known : *names) {
        if (SameName(name, known)) return;
    }
    names->push_back(FromUtf8(name));
}

std::vector<std::wstring> SectionNames(const Profile& profile) {
    std::vector<std::wstring> names;
    std::string name;
    for (const std::string& line : profile.lines) {
        if (SectionHeader(line, &name)) AddOnce(&names, name);
    }
    return names;
}

std::vector<std::wstring> KeyNames(const Profile& profile, size_t header) {
    std::vector<std::wstring> names;
    std::string key;
    std::string value;
    const size_t end = SectionEnd(profile, header);
    for (size_t i = header + 1; i < end; ++i) {
        if (KeyLine(profile.lines[i], &key, &value)) AddOnce(&names, key);
    }
    return names;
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
    Profile profile;
    if (file != nullptr) ReadProfile(posix::NativePath(ToUtf8(file).c_str()), &profile);

    if (section == nullptr) return CopyList(SectionNames(profile), out, size);
    const long header = FindSection(profile, Trim(std::wstring(section)));
    if (key == nullptr) {
        std::vector<std::wstring> none;
        return CopyList(header < 0 ? none : KeyNames(profile, static_cast<size_t>(header)), out,
                        size);
    }
    if (header >= 0) {
        std::string keyText;
        std::string value;
        if (FindKey(profile, static_cast<size_t>(header), Trim(std::wstring(key)), &keyText,
                    &value) >= 0) {
            return CopyText(Unquote(FromUtf8(value)), out, size);
        }
    }
    // The default loses its trailing blanks, as Windows strips them.
    std::wstring fallback = defaultValue != nullptr ? defaultValue : L"";
    while (!fallback.empty() && IsBlank(fallback.back())) fallback.pop_back();
    return CopyText(fallback, out, size);
}

bool WriteProfileString(const wchar_t* section, const wchar_t* key, const wchar_t* value,
                        const wchar_t* file) {
    if (file == nullptr) return false;
    // All three null asks to flush a cache; this implementation keeps none.
    if (section == nullptr) return key == nullptr && value == nullptr;
    // A line break inside a name or a value would end its line and let the rest pass for
    // other keys or sections: such a write is refused and the file left as it is.
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return false;

    const std::string path = posix::NativePath(ToUtf8(file).c_str());
    Profile profile;
    if (path.empty() || ReadProfile(path, &profile) == ReadResult::kFailed) return false;
    const long header = FindSection(profile, Trim(std::wstring(section)));

    if (key == nullptr) {
        if (header < 0) return true;
        const size_t end = SectionEnd(profile, static_cast<size_t>(header));
        profile.lines.erase(profile.lines.begin() + header, profile.lines.begin() + end);
        return WriteProfile(path, profile);
    }

    std::string keyText;
    std::string oldValue;
    const long line = header < 0 ? -1
                                 : FindKey(profile, static_cast<size_t>(header),
                                           Trim(std::wstring(key)), &keyText, &oldValue);
    if (value == nullptr) {
        if (line < 0) return true;
        profile.lines.erase(profile.lines.begin() + line);
        return WriteProfile(path, profile);
    }

    if (line >= 0) {
        // The key keeps the spelling it has in the file.
        profile.lines[static_cast<size_t>(line)] = keyText + "=" + ToUtf8(value);
    } else if (header >= 0) {
        // A new key goes behind the section's last line that is not blank, so blank lines
        // that part it from the next section stay where they are.
        size_t at = SectionEnd(profile, static_cast<size_t>(header));
        while (at > static_cast<size_t>(header) + 1 && Trim(profile.lines[at - 1]).empty()) --at;
        profile.lines.insert(profile.lines.begin() + static_cast<long>(at),
                             ToUtf8(key) + "=" + ToUtf8(value));
    } else {
        profile.lines.push_back("[" + ToUtf8(section) + "]");
        profile.lines.push_back(ToUtf8(key) + "=" + ToUtf8(value));
    }
    return WriteProfile(path, profile);
}

}  // namespace orvane::platform
