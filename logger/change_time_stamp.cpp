// The file change: closes the current sample file and opens the one named for this moment.
#include <cstdio>

#include "OrvaneLogger/OrvaneLogger.hpp"
#include "OrvaneLogger/protocol.hpp"
#include "frame/hires_timer.h"
#include "frame/log.h"
#include "logger/binary_file.h"
#include "platform/platform.h"

namespace {

// The sub-folder that groups the files of `folderMode`. Mode 5, which has no grouping of
// its own, groups by year, the step after month in the sequence minute, hour, day, month.
// Any other unknown mode groups like the module's default, mode 1 (by minute); the caller
// logs that choice. Returns false for such an unknown mode.
bool SubFolderName(int32_t folderMode, const orvane::platform::LocalTime& t, char* out,
                   size_t size) {
    switch (folderMode) {
        case 0:
            out[0] = '\0';
            return true;
        case 2:
            std::snprintf(out, size, "%04d_%02d_%02d_%02d", t.year, t.month, t.day, t.hour);
            return true;
        case 3:
            std::snprintf(out, size, "%04d_%02d_%02d", t.year, t.month, t.day);
            return true;
        case 4:
            std::snprintf(out, size, "%04d_%02d", t.year, t.month);
            return true;
        case 5:
            std::snprintf(out, size, "%04d", t.year);
            return true;
        case 6:
            std::snprintf(out, size, "%04d_%02d_w%d", t.year, t.month, t.dayOfWeek);
            return true;
        case 1:
        default:
            std::snprintf(out, size, "%04d_%02d_%02d_%02d_%02d", t.year, t.month, t.day, t.hour,
                          t.minute);
            return folderMode == 1;
    }
}

}  // namespace

bool OrvaneLogger::ChangeTimeStamp() {
    if (dataFile && dataFile->isOpen) {
        dataFile->Close();
        orvane::LogLine(dataFile->fileName, "Close");
    }

    const orvane::platform::LocalTime t = orvane::platform::GetLocalTime();
    if (fileTimer) fileTimer->Reset();

    // The tag may hold up to 290 characters: a name that does not fit the record's field
    // is refused by the record, which then never opens.
    char name[320];
    std::snprintf(name, sizeof name,
                  trigMode == orvane::protocol::kPacketMode
                      ? "%s_%04d_%02d_%02d_%02d_%02d_%02d.txt"
                      : "%s_%04d_%02d_%02d_%02d_%02d_%02d.bin",
                  fileTag, t.year, t.month, t.day, t.hour, t.minute, t.second);

    char subFolder[128];
    if (!SubFolderName(folderMode, t, subFolder, sizeof subFolder)) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "folderMode %d has no grouping, sub-folder %s as for folderMode 1",
                      static_cast<int>(folderMode), subFolder);
        orvane::LogLine("ChangeTimeStamp", text);
    }

    // The root folder travels from record to record; without a record there is none.
    if (!dataFile) {
        orvane::LogLine("ChangeTimeStamp", "no sample-file record, no root folder: no file opened");
        return true;
    }
    Shared<BinaryFile> next = Shared<BinaryFile>::Make(dataFile->folder, name, subFolder);
    if (!next) {
        orvane::LogLine("ChangeTimeStamp",
                        "out of memory for the sample-file record: no file opened");
        return true;
    }
    dataFile = next;  // the record replaced is released with its last handle
    dataFile->Open();
    // The label is the name the file was opened under (a taken name gets a suffix).
    orvane::LogLine(dataFile->fileName[0] != '\0' ? dataFile->fileName : name, "Opened");
    return true;
}
