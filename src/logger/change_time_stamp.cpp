// The file change: closes the current sample file and opens the one named for this moment.
#include <cstdio>

#include "OrvaneLogger/OrvaneLogger.hpp"
#include "OrvaneLogger/protocol.hpp"
#include "frame/hires_timer.h"
#include "frame/log.h"
#include "logger/binary_file.h"
#include "logger/file_names.h"
#include "platform/platform.h"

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
    orvane::logger::SampleFileName(fileTag, trigMode == orvane::protocol::kPacketMode, t, name,
                                   sizeof name);

    char subFolder[128];
    if (!orvane::logger::SubFolderName(folderMode, t, subFolder, sizeof subFolder)) {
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
    // A cut after a refused write keeps whole scans (whole packets in packet mode).
    next->wholeBytes = trigMode == orvane::protocol::kPacketMode
                           ? 0u
                           : 2u * static_cast<uint32_t>(chCnt > 0 ? chCnt : 1);
    dataFile = next;  // the record replaced is released with its last handle
    dataFile->Open();
    // The label is the name the file was opened under (a taken name gets a suffix).
    orvane::LogLine(dataFile->fileName[0] != '\0' ? dataFile->fileName : name, "Opened");
    return true;
}
