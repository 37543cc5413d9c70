// Paths, files and folders with Windows meaning on a POSIX system: drive letters live under
// $ORVANE_DRIVE_ROOT, text-mode streams write "\r\n", and a folder is never a file.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/posix/native_path.h"

namespace orvane::platform {

namespace {

// A text-mode stream is a cookie stream over a binary one: every "\n" written becomes
// "\r\n", and "\r\n" read becomes "\n", as the Windows C runtime does.
struct TextCookie {
    FILE* file;
};

ssize_t TextWrite(void* cookie, const char* data, size_t size) {
    FILE* file = static_cast<TextCookie*>(cookie)->file;
    std::string translated;
    translated.reserve(size + size / 16 + 2);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') translated += '\r';
        translated += data[i];
    }
    if (std::fwrite(translated.data(), 1, translated.size(), file) != translated.size()) return -1;
    return static_cast<ssize_t>(size);
}

ssize_t TextRead(void* cookie, char* data, size_t size) {
    FILE* file = static_cast<TextCookie*>(cookie)->file;
    size_t n = 0;
    while (n < size) {
        int c = std::fgetc(file);
        if (c == EOF) break;
        if (c == '\r') {
            int next = std::fgetc(file);
            if (next == '\n')
                c = '\n';
            else if (next != EOF)
                std::ungetc(next, file);
        }
        data[n++] = static_cast<char>(c);
    }
    if (n == 0 && std::ferror(file)) return -1;
    return static_cast<ssize_t>(n);
}

int TextSeek(void* cookie, off64_t* position, int whence) {
    FILE* file = static_cast<TextCookie*>(cookie)->file;
    if (fseeko(file, *position, whence) != 0) return -1;
    *position = ftello(file);
    return 0;
}

int TextClose(void* cookie) {
    auto* text = static_cast<TextCookie*>(cookie);
    int result = std::fclose(text->file);
    delete text;
    return result;
}

}  // namespace

FILE* OpenFile(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr) return nullptr;
    const std::string native = posix::NativePath(path);
    const bool binary = std::strchr(mode, 'b') != nullptr;
    std::string nativeMode;
    for (const char* m = mode; *m != '\0'; ++m) {
        if (*m != 't' && *m != 'b') nativeMode += *m;
    }
    nativeMode += 'e';  // close on exec
    FILE* file = std::fopen(native.c_str(), nativeMode.c_str());
    if (file == nullptr) return nullptr;
    struct stat info {};
    if (fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::fclose(file);
        errno = EISDIR;
        return nullptr;
    }
    if (binary) return file;
    // The underlying stream is unbuffered: the cookie stream buffers, and each of its
    // flushes reaches the file as one write.
    std::setvbuf(file, nullptr, _IONBF, 0);
    auto* cookie = new TextCookie{file};
    cookie_io_functions_t functions{TextRead, TextWrite, TextSeek, TextClose};
    FILE* text = fopencookie(cookie, mode, functions);
    if (text == nullptr) {
        std::fclose(file);
        delete cookie;
    }
    return text;
}

bool AppendText(const char* path, const char* text) {
    const std::string native = posix::NativePath(path);
    int fd = ::open(native.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    std::string translated;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '\n') translated += '\r';
        translated += *c;
    }
    // One write at the end of the file: O_APPEND makes the seek and the write one step, so
    // lines of concurrent writers never overwrite or split one another.
    const char* data = translated.data();
    size_t left = translated.size();
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        data += n;
        left -= static_cast<size_t>(n);
    }
    ::close(fd);
    return left == 0;
}

namespace {

// errno of a file or folder call as the nearest Win32 error code.
uint32_t FileErrorCode(int error) {
    switch (error) {
        case EEXIST:
            return 183;  // ERROR_ALREADY_EXISTS
        case ENOENT:
        case ENOTDIR:
            return 3;  // ERROR_PATH_NOT_FOUND
        case EACCES:
        case EPERM:
        case EROFS:
            return 5;  // ERROR_ACCESS_DENIED
        case ENAMETOOLONG:
            return 206;  // ERROR_FILENAME_EXCED_RANGE
        case ENOSPC:
        case EDQUOT:
            return 112;  // ERROR_DISK_FULL
        case EINVAL:
            return 123;  // ERROR_INVALID_NAME
        default:
            return 31;  // ERROR_GEN_FAILURE
    }
}

}  // namespace

uint32_t CreateDirectory(const char* path) {
    const std::string native = posix::NativePath(path);
    if (::mkdir(native.c_str(), 0777) == 0) return 0;
    return FileErrorCode(errno);
}

uint32_t CreateDirectoryWide(const wchar_t* path) {
    if (path == nullptr) return 3;  // ERROR_PATH_NOT_FOUND, as for an empty path
    // The ANSI code page is UTF-8 here: the conversion keeps every character.
    const int size = WideToAnsi(path, -1, nullptr, 0);
    if (size <= 0) return 3;
    std::string narrow(static_cast<size_t>(size), '\0');
    WideToAnsi(path, -1, &narrow[0], size);
    return CreateDirectory(narrow.c_str());
}

int SeekFile(FILE* file, int64_t offset, int origin) {
    return fseeko(file, static_cast<off_t>(offset), origin);
}

int64_t TellFile(FILE* file) {
    return static_cast<int64_t>(ftello(file));
}

bool IsDirectory(const char* path) {
    const std::string native = posix::NativePath(path);
    struct stat info {};
    return ::stat(native.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool FreeDiskBytes(const char* path, uint64_t* bytes) {
    const std::string native = posix::NativePath(path);
    struct statvfs disk {};
    if (::statvfs(native.c_str(), &disk) != 0) return false;
    *bytes = static_cast<uint64_t>(disk.f_bavail) * static_cast<uint64_t>(disk.f_frsize);
    return true;
}

bool FileSize(const char* path, uint64_t* bytes) {
    const std::string native = posix::NativePath(path);
    struct stat info {};
    if (bytes == nullptr || ::stat(native.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    *bytes = static_cast<uint64_t>(info.st_size);
    return true;
}

bool TruncateFile(const char* path, uint64_t bytes) {
    uint64_t now = 0;
    if (!FileSize(path, &now)) return false;
    if (bytes >= now) return true;
    const std::string native = posix::NativePath(path);
    return ::truncate(native.c_str(), static_cast<off_t>(bytes)) == 0;
}

uint32_t FolderFileError(const char* path) {
    if (!IsDirectory(path)) return 3;  // ERROR_PATH_NOT_FOUND
    std::string probe = posix::NativePath(path);
    if (probe.empty() || probe.back() != '/') probe += '/';
    probe += ".orvane-probe-XXXXXX";
    const int fd = ::mkstemp(&probe[0]);
    if (fd < 0) {
        // A read-only medium has a code of its own here, so the reason can say so.
        if (errno == EROFS) return 19;  // ERROR_WRITE_PROTECT
        return FileErrorCode(errno);
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return 0;
}

}  // namespace orvane::platform
