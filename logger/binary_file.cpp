// The sample-file record: folder layout, creation without overwriting, sample writes.
#include "logger/binary_file.h"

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
    : fp(nullptr), folder{}, fileName{}, subFolder{}, total(0), isOpen(false) {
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
    size_t n = 0;
    bool wrote = false;
    if (fp != nullptr && isOpen) {
        n = std::fwrite(samples, 2, count, fp);
        wrote = true;
    }
    if (wrote && n == 0) {
        char text[600];
        std::snprintf(text, sizeof text, "%s%s write short %lu failed", folder, fileName,
                      static_cast<unsigned long>(count));
        try {
            throw std::runtime_error(text);
        } catch (const std::exception& failure) {
            orvane::LogLine("BinaryFile::WriteShort", failure.what());
        } catch (...) {
            orvane::LogLine("BinaryFile::WriteShort", text);
        }
    }
    // A file may outgrow 2 GB: the byte count wraps instead of overflowing.
    if (n == count)
        total = static_cast<int32_t>(static_cast<uint32_t>(total) + 2u * static_cast<uint32_t>(n));
    return total;
}

bool BinaryFile::WriteBytes(const void* bytes, uint32_t count) {
    if (fp == nullptr) return false;
    const size_t n = std::fwrite(bytes, 1, count, fp);
    std::fflush(fp);
    if (n != count) return false;
    total = static_cast<int32_t>(static_cast<uint32_t>(total) + count);
    return true;
}

void BinaryFile::Close() {
    if (fp != nullptr) std::fclose(fp);
    fp = nullptr;
    isOpen = false;
    buffer.reset();  // only once the stream that used it is closed
}
