// The file change: closes the current sample file and opens the one named for this moment.
#include <cstdio>

#include "OrvaneLogger/OrvaneLogger.hpp"
#include "OrvaneLogger/protocol.hpp"
#include "frame/hires_timer.h"
#include "frame/log.h"
#include "logger/binary_file.h"
#include "logger/file_names.h"
#include "logger/sample_file_change.h"
#include "platform/platform.h"

namespace orvane::logger {

uint32_t ScanRemainder(int32_t chCnt, uint64_t samples) {
    return chCnt > 0 ? static_cast<uint32_t>(samples % static_cast<uint64_t>(chCnt)) : 0u;
}

bool FileChangeTakesPlace(bool packetMode, int32_t chCnt, uint64_t samples, uint32_t words) {
    return packetMode || ScanRemainder(chCnt, samples) <= words;
}

void ChangeSampleFile(OrvaneLogger& entry, const platform::LocalTime& t) {
    if (entry.dataFile && entry.dataFile->isOpen) {
        entry.dataFile->Close();
        LogLine(entry.dataFile->fileName, "Close");
    }

    // The tag may hold up to 290 characters: a name that does not fit the record's field
    // is refused by the record, which then never opens.
    char name[320];
    SampleFileName(entry.fileTag, entry.trigMode == protocol::kPacketMode, t, name, sizeof name);

    char subFolder[128];
    if (!SubFolderName(entry.folderMode, t, subFolder, sizeof subFolder)) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "folderMode %d has no grouping, sub-folder %s as for folderMode 1",
                      static_cast<int>(entry.folderMode), subFolder);
        LogLine("ChangeTimeStamp", text);
    }

    // The root folder travels from record to record; without a record there is none.
    if (!entry.dataFile) {
        LogLine("ChangeTimeStamp", "no sample-file record, no root folder: no file opened");
        return;
    }
    Shared<BinaryFile> next = Shared<BinaryFile>::Make(entry.dataFile->folder, name, subFolder);
    if (!next) {
        LogLine("ChangeTimeStamp", "out of memory for the sample-file record: no file opened");
        return;
    }
    // A cut after a refused write keeps whole scans (whole packets in packet mode).
    next->wholeBytes = entry.trigMode == protocol::kPacketMode
                           ? 0u
                           : 2u * static_cast<uint32_t>(entry.chCnt > 0 ? entry.chCnt : 1);
    entry.dataFile = next;  // the record replaced is released with its last handle
    entry.dataFile->Open();
    // The label is the name the file was opened under (a taken name gets a suffix).
    LogLine(entry.dataFile->fileName[0] != '\0' ? entry.dataFile->fileName : name, "Opened");
}

}  // namespace orvane::logger
