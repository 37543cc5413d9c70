// The sample-file record: folder layout, creation without overwriting, sample writes.
#include "logger/binary_file.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "frame/log.h"
#include "logger/bounded_text.h"
#include "platform/platform.h"

namespace {

// Longest directory path and file path, without the terminator (Windows limits).
constexpr size_t kDirectoryPathSize = 256;
constexpr size_t kFilePathSize = 260;
// How many suffixed names are tried before the open gives up on a taken name.
constexpr int kMaxNameSuffix = 9999;

bool Exists(const char* path) {
    std::FILE* probe = orvane::platform::OpenFile(path, "rb");
    if (probe == nullptr) return false;
    std::fclose(probe);
    return true;
}

}  // namespace

BinaryFile::BinaryFile(const char* folderText, const char* fileNameText, const char* subFolderText)
    : fp(nullptr),
      folder{},
      fileName{},
      subFolder{},
      total(0),
      isOpen(false),
      wholeBytes(0),
      refused(false),
      systemError(0) {
    const bool fits = orvane::logger::CopyWhole(folder, sizeof folder, folderText) &
                      orvane::logger::CopyWhole(fileName, sizeof fileName, fileNameText) &
                      orvane::logger::CopyWhole(subFolder, sizeof subFolder, subFolderText);
    if (!fits) {
        fileName[0] = '\0';
        char text[300];
        std::snprintf(text, sizeof text, "folder, name or sub-folder too long: %.200s%.40s",
                      folderText ? folderText : "", fileNameText ? fileNameText : "");
        orvane::LogLine("BinaryFile", text);
    }
}

BinaryFile::~BinaryFile() {
    Close();
}

bool BinaryFile::DirectoryPath(char* out, size_t size) const {
    const int n = std::snprintf(out, size, "%s\\%s\\", folder, subFolder);
    return n >= 0 && static_cast<size_t>(n) < size;
}

bool BinaryFile::FilePath(char* out, size_t size) const {
    const int n = std::snprintf(out, size, "%s\\%s\\%s", folder, subFolder, fileName);
    return n >= 0 && static_cast<size_t>(n) < size;
}

bool BinaryFile::Open() {
    Close();  // a stream left open by an earlier Open is not lost
    total = 0;
    char directory[kDirectoryPathSize];
    char path[kFilePathSize];
    if (fileName[0] == '\0' || !DirectoryPath(directory, sizeof directory) ||
        !FilePath(path, sizeof path)) {
        char text[700];
        std::snprintf(text, sizeof text, "path too long or without a name, not opened: %s\\%s\\%s",
                      folder, subFolder, fileName);
        orvane::LogLine("BinaryFile::Open", text);
        return false;
    }
    // A directory that exists already, or cannot be made, shows in the open below.
    orvane::platform::CreateDirectory(directory);

    if (Exists(path)) {
        // Two file changes within one second, or a clock set back: keep the earlier file
        // and give this one the first free name "<stem>_<k><extension>". The stem and the
        // extension are copied out first: the loop rewrites fileName.
        char stem[256];
        char extension[256];
        const char* dot = std::strrchr(fileName, '.');
        const size_t stemLength = dot ? static_cast<size_t>(dot - fileName) : std::strlen(fileName);
        std::memcpy(stem, fileName, stemLength);
        stem[stemLength] = '\0';
        std::snprintf(extension, sizeof extension, "%s", dot ? dot : "");

        char taken[256];
        std::memcpy(taken, fileName, sizeof taken);
        bool found = false;
        for (int k = 1; k <= kMaxNameSuffix && !found; ++k) {
            char candidate[256];
            const int n = std::snprintf(candidate, sizeof candidate, "%s_%d%s", stem, k, extension);
            if (n < 0 || static_cast<size_t>(n) >= sizeof candidate) break;
            std::memcpy(fileName, candidate, static_cast<size_t>(n) + 1);
            found = FilePath(path, sizeof path) && !Exists(path);
        }
        char text[600];
        if (!found) {
            std::memcpy(fileName, taken, sizeof taken);
            std::snprintf(text, sizeof text, "%s exists and no free name was found, not opened",
                          taken);
            orvane::LogLine("BinaryFile::Open", text);
            return false;
        }
        std::snprintf(text, sizeof text, "%s exists, the new file is %s", taken, fileName);
        orvane::LogLine("BinaryFile::Open", text);
    }

    fp = orvane::platform::OpenFile(path, "w+b");
    isOpen = fp != nullptr;
    if (isOpen) UseOwnBuffer();
    return isOpen;
}

int32_t BinaryFile::WriteShort(const int16_t* samples, uint32_t count) {
    if (fp == nullptr || !isOpen) return total;
    errno = 0;
    const size_t n = std::fwrite(samples, 2, count, fp);
    const int error = errno;
    if (count == 0) {
        // A write of nothing stores nothing and is reported as failed, but the file is fine.
        char text[600];
        std::snprintf(text, sizeof text, "%s%s write short %lu failed", folder, fileName, 0ul);
        orvane::LogLine("BinaryFile::WriteShort", text);
        return total;
    }
    if (n != count) {
        // A buffered stream on a full disk takes part of a write (its buffer's worth), so
        // every count short of the whole is a failure, not only 0.
        char text[700];
        std::snprintf(text, sizeof text, "%s%s write short %lu failed: %lu of %lu samples taken",
                      folder, fileName, static_cast<unsigned long>(count),
                      static_cast<unsigned long>(n), static_cast<unsigned long>(count));
        try {
            throw std::runtime_error(text);
        } catch (const std::exception& failure) {
            Refuse("BinaryFile::WriteShort", failure.what(), error);
        }
        return total;
    }
    // A file may outgrow 2 GB: the byte count wraps instead of overflowing.
    total = static_cast<int32_t>(static_cast<uint32_t>(total) + 2u * static_cast<uint32_t>(n));
    return total;
}

bool BinaryFile::WriteBytes(const void* bytes, uint32_t count) {
    if (fp == nullptr || !isOpen) return false;
    errno = 0;
    const size_t n = std::fwrite(bytes, 1, count, fp);
    const int error = errno;
    if (n != count) {
        char text[700];
        std::snprintf(text, sizeof text, "%s%s write %lu bytes failed: %lu taken", folder, fileName,
                      static_cast<unsigned long>(count), static_cast<unsigned long>(n));
        Refuse("BinaryFile::WriteBytes", text, error);
        return false;
    }
    if (!Flush()) return false;
    total = static_cast<int32_t>(static_cast<uint32_t>(total) + count);
    return true;
}

bool BinaryFile::Flush() {
    if (fp == nullptr) return !refused;
    errno = 0;
    if (std::fflush(fp) == 0) return true;
    const int error = errno;
    char text[700];
    std::snprintf(text, sizeof text, "%s%s flush failed after %lu bytes", folder, fileName,
                  static_cast<unsigned long>(static_cast<uint32_t>(total)));
    Refuse("BinaryFile::Flush", text, error);
    return false;
}

void BinaryFile::Close() {
    std::FILE* stream = fp;
    fp = nullptr;
    isOpen = false;
    errno = 0;
    const bool closed = stream == nullptr || std::fclose(stream) == 0;
    const int error = errno;
    buffer.reset();  // only once the stream that used it is closed
    if (closed) return;
    char text[700];
    std::snprintf(text, sizeof text, "%s%s close failed after %lu bytes", folder, fileName,
                  static_cast<unsigned long>(static_cast<uint32_t>(total)));
    Refuse("BinaryFile::Close", text, error);
}

void BinaryFile::Refuse(const char* label, const char* message, int error) {
    const bool first = !refused;
    refused = true;
    if (first) systemError = error;
    if (fp != nullptr) std::fclose(fp);  // it fails as the write did; the file is cut below
    fp = nullptr;
    isOpen = false;
    buffer.reset();

    // What reached the file is a prefix of what was written; keep its whole units.
    char path[kFilePathSize];
    uint64_t size = 0;
    uint64_t keep = 0;
    const bool known = FilePath(path, sizeof path) && orvane::platform::FileSize(path, &size);
    if (known) {
        keep = wholeBytes > 0
                   ? size - size % wholeBytes
                   : (size < static_cast<uint32_t>(total) ? size : static_cast<uint32_t>(total));
        if (!orvane::platform::TruncateFile(path, keep)) keep = size;
    }
    total = static_cast<int32_t>(static_cast<uint32_t>(keep));
    if (!first) return;  // a file is reported once
    char reason[160] = "";
    if (systemError != 0)
        std::snprintf(reason, sizeof reason, ": %s (%d)", std::strerror(systemError), systemError);
    char text[1100];
    if (known) {
        std::snprintf(text, sizeof text,
                      "%s%s; the file ends at %llu of %llu bytes and takes no more data", message,
                      reason, static_cast<unsigned long long>(keep),
                      static_cast<unsigned long long>(size));
    } else {
        std::snprintf(text, sizeof text, "%s%s; the file takes no more data", message, reason);
    }
    orvane::LogLine(label, text);
}
