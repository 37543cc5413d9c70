// Files and folders on Windows: text-mode streams are the C runtime's, and a folder is
// never a file.

#include "platform/win32/windows_api.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/platform.h"
#include "platform/win32/native_path.h"

namespace orvane::platform {

namespace {

// Folder paths longer than the system's classic limit (MAX_PATH) go to the wide functions
// as full paths with the "\\?\" prefix, which lifts the limit.
constexpr size_t kClassicFolderLimit = 248;

std::wstring LongPath(const std::wstring& path) {
    if (path.size() < kClassicFolderLimit || path.rfind(L"\\\\?\\", 0) == 0) return path;
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return path;
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), size, &full[0], nullptr);
    if (length == 0 || length >= size) return path;
    full.resize(length);
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::wstring Wide(const std::string& text) {
    const int size = AnsiToWide(text.c_str(), -1, nullptr, 0);
    if (size <= 0) return {};
    std::wstring wide(static_cast<size_t>(size), L'\0');
    AnsiToWide(text.c_str(), -1, &wide[0], size);
    wide.resize(static_cast<size_t>(size) - 1);
    return wide;
}

uint32_t MakeFolder(const std::wstring& native) {
    return ::CreateDirectoryW(LongPath(native).c_str(), nullptr) ? 0 : GetLastError();
}

}  // namespace

FILE* OpenFile(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr) return nullptr;
    const std::string native = win32::NativePath(path);
    const DWORD attributes = GetFileAttributesA(native.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return nullptr;
    }
    // Without 'b' the C runtime opens the stream in text mode: "\n" reaches the disk as
    // "\r\n".
    return std::fopen(native.c_str(), mode);
}

bool AppendText(const char* path, const char* text) {
    const std::string native = win32::NativePath(path);
    std::string translated;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '\n') translated += '\r';
        translated += *c;
    }
    // Threads of this process append one at a time. FILE_APPEND_DATA alone makes each write
    // go to the end of the file in one step on Windows, but Wine emulates it with a look at
    // the size and a write there: eight threads appending at once lose a few lines of every
    // few hundred. The file lock below guards that too, but it is the only guard, and an
    // append whose lock could not be taken went on unguarded; within the process the mutex
    // holds whatever the lock does.
    static std::mutex appending;
    const std::lock_guard<std::mutex> hold(appending);
    HANDLE file = CreateFileA(native.c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // The lock keeps the lines of other processes whole where appends are not one step;
    // where it cannot be taken, the append alone is.
    OVERLAPPED whole{};
    const bool locked = LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole);
    DWORD written = 0;
    const bool wrote = WriteFile(file, translated.data(), static_cast<DWORD>(translated.size()),
                                 &written, nullptr) &&
                       written == translated.size();
    if (locked) {
        OVERLAPPED unlock{};
        UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &unlock);
    }
    CloseHandle(file);
    return wrote;
}

uint32_t CreateDirectory(const char* path) {
    if (path == nullptr) return ERROR_PATH_NOT_FOUND;
    return MakeFolder(Wide(win32::NativePath(path)));
}

uint32_t CreateDirectoryWide(const wchar_t* path) {
    if (path == nullptr) return ERROR_PATH_NOT_FOUND;
    return MakeFolder(win32::NativeWidePath(path));
}

bool IsDirectory(const char* path) {
    const DWORD attributes = GetFileAttributesW(LongPath(Wide(win32::NativePath(path))).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int SeekFile(FILE* file, int64_t offset, int origin) {
    return _fseeki64(file, offset, origin);
}

int64_t TellFile(FILE* file) {
    return _ftelli64(file);
}

bool FreeDiskBytes(const char* path, uint64_t* bytes) {
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(LongPath(Wide(win32::NativePath(path))).c_str(), &available, nullptr,
                             nullptr))
        return false;
    *bytes = available.QuadPart;
    return true;
}

bool FileSize(const char* path, uint64_t* bytes) {
    if (bytes == nullptr) return false;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(LongPath(Wide(win32::NativePath(path))).c_str(),
                              GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return false;
    }
    *bytes = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

bool TruncateFile(const char* path, uint64_t bytes) {
    uint64_t now = 0;
    if (!FileSize(path, &now)) return false;
    if (bytes >= now) return true;
    HANDLE file = CreateFileW(LongPath(Wide(win32::NativePath(path))).c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(bytes);
    const bool cut = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    return cut;
}

uint32_t FolderFileError(const char* path) {
    if (!IsDirectory(path)) return ERROR_PATH_NOT_FOUND;
    std::wstring probe = Wide(win32::NativePath(path));
    if (probe.empty() || (probe.back() != L'\\' && probe.back() != L'/')) probe += L'\\';
    probe += L".orvane-probe-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
             std::to_wstring(GetTickCount());
    // A new file of its own that goes when it is closed: nothing is left behind.
    HANDLE file = CreateFileW(LongPath(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error != 0 ? static_cast<uint32_t>(error) : ERROR_GEN_FAILURE;
    }
    CloseHandle(file);
    return 0;
}

}  // namespace orvane::platform
