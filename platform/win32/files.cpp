// Paths, files and folders on Windows: paths are the host's own, text-mode streams are the
// C runtime's, and a folder is never a file.
//
// One exception for the test suite: when ORVANE_DRIVE_ROOT is set, a drive prefix "X:"
// maps to $ORVANE_DRIVE_ROOT\x as on POSIX, so that test processes running side by side
// each have a drive D: (and a diagnostic log) of their own. Unset, which is how hosts run,
// every path is left exactly as given.
#include "platform/win32/windows_api.h"

#include <cstdio>
#include <cstring>
#include <cwctype>
#include <string>

#include "platform/platform.h"
#include "platform/win32/wide_path.h"

namespace orvane::platform {

namespace {

bool HasDrivePrefix(const char* path) {
    const unsigned char letter = static_cast<unsigned char>(path[0]);
    return ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')) &&
           path[1] == ':';
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

}  // namespace

std::string NativePath(const char* path) {
    if (path == nullptr) return {};
    const std::string root = GetEnvironment("ORVANE_DRIVE_ROOT");
    if (root.empty() || !HasDrivePrefix(path)) return path;
    std::string result = root;
    result += '\\';
    result += static_cast<char>(path[0] | 0x20);  // the lower-case letter
    const char* rest = path + 2;
    if (*rest != '\0' && !IsSeparator(*rest)) result += '\\';
    result += rest;
    return result;
}

namespace win32 {

std::wstring NativeWidePath(const wchar_t* path) {
    if (path == nullptr) return {};
    const std::string root = GetEnvironment("ORVANE_DRIVE_ROOT");
    const bool drive = ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
                       path[1] == L':';
    if (root.empty() || !drive) return path;
    std::wstring result;
    const int size = AnsiToWide(root.c_str(), -1, nullptr, 0);
    if (size > 1) {
        result.resize(static_cast<size_t>(size));
        AnsiToWide(root.c_str(), -1, &result[0], size);
        result.resize(static_cast<size_t>(size) - 1);
    }
    result += L'\\';
    result += static_cast<wchar_t>(std::towlower(path[0]));
    const wchar_t* rest = path + 2;
    if (*rest != L'\0' && *rest != L'\\' && *rest != L'/') result += L'\\';
    result += rest;
    return result;
}

}  // namespace win32

FILE* OpenFile(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr) return nullptr;
    const std::string native = NativePath(path);
    const DWORD attributes = GetFileAttributesA(native.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return nullptr;
    }
    // Without 'b' the C runtime opens the stream in text mode: "\n" reaches the disk as
    // "\r\n".
    return std::fopen(native.c_str(), mode);
}

bool AppendText(const char* path, const char* text) {
    const std::string native = NativePath(path);
    // FILE_APPEND_DATA alone makes every write go to the end of the file in one step, so
    // lines of concurrent writers never overwrite or split one another.
    HANDLE file = CreateFileA(native.c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::string translated;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '\n') translated += '\r';
        translated += *c;
    }
    DWORD written = 0;
    WriteFile(file, translated.data(), static_cast<DWORD>(translated.size()), &written, nullptr);
    CloseHandle(file);
    return true;
}

uint32_t CreateDirectory(const char* path) {
    if (path == nullptr) return ERROR_PATH_NOT_FOUND;
    const std::string native = NativePath(path);
    return ::CreateDirectoryA(native.c_str(), nullptr) ? 0 : GetLastError();
}

uint32_t CreateDirectoryWide(const wchar_t* path) {
    if (path == nullptr) return ERROR_PATH_NOT_FOUND;
    const std::wstring native = win32::NativeWidePath(path);
    return ::CreateDirectoryW(native.c_str(), nullptr) ? 0 : GetLastError();
}

bool IsDirectory(const char* path) {
    const std::string native = NativePath(path);
    const DWORD attributes = GetFileAttributesA(native.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int SeekFile(FILE* file, int64_t offset, int origin) {
    return _fseeki64(file, offset, origin);
}

int64_t TellFile(FILE* file) {
    return _ftelli64(file);
}

}  // namespace orvane::platform
