// The interval-log record.
#include "logger/text_file.h"

#include "frame/log.h"
#include "logger/bounded_text.h"
#include "platform/platform.h"

namespace {
constexpr size_t kPathSize = 260;
}

TextFile::TextFile(const char* folderText, const char* fileNameText)
    : fp(nullptr), append(true), folder{}, fileName{}, isOpen(false) {
    // The single & runs both copies even when the first fails, so neither field is skipped.
    const bool fits = orvane::logger::CopyWhole(folder, sizeof folder, folderText) &
                      orvane::logger::CopyWhole(fileName, sizeof fileName, fileNameText);
    if (!fits) {
        fileName[0] = '\0';
        char text[300];
        std::snprintf(text, sizeof text, "folder or name too long: %.200s",
                      folderText ? folderText : "");
        orvane::LogLine("TextFile", text);
    }
}

TextFile::~TextFile() {
    Close();
}

bool TextFile::Open() {
    Close();  // a stream left open by an earlier Open is not lost
    char path[kPathSize];
    const int n = std::snprintf(path, sizeof path, "%s\\%s", folder, fileName);
    // An empty name is the constructor's mark for a text that did not fit. snprintf returns the
    // length the whole path needs: a folder of 200 characters, the backslash and a name of 59 make
    // 260, which is refused, while 259 still leaves room for the terminator.
    if (fileName[0] == '\0' || n < 0 || static_cast<size_t>(n) >= sizeof path) {
        char text[600];
        std::snprintf(text, sizeof text, "path too long or without a name, not opened: %s\\%s",
                      folder, fileName);
        orvane::LogLine("TextFile::Open", text);
        return false;
    }
    fp = orvane::platform::OpenFile(path, append ? "a+" : "w+");
    isOpen = fp != nullptr;
    return isOpen;
}

void TextFile::Close() {
    // The null check lets Close run again, as when the destructor follows an explicit close.
    if (fp != nullptr) std::fclose(fp);
    fp = nullptr;
    isOpen = false;
}
