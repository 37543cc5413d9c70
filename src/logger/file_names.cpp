// Sample-file and sub-folder names.
#include "logger/file_names.h"

#include <cstdio>

namespace orvane::logger {

// The sub-folder that groups the files of `folderMode`. Mode 5, which has no grouping of
// its own, groups by year, the step after month in the sequence minute, hour, day, month.
// Any other unknown mode groups like the module's default, mode 1 (by minute); the caller
// logs that choice. Returns false for such an unknown mode.
bool SubFolderName(int32_t folderMode, const platform::LocalTime& t, char* out, size_t size) {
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

void SampleFileName(const char* tag, bool packetMode, const platform::LocalTime& t, char* out,
                    size_t size) {
    std::snprintf(out, size,
                  packetMode ? "%s_%04d_%02d_%02d_%02d_%02d_%02d.txt"
                             : "%s_%04d_%02d_%02d_%02d_%02d_%02d.bin",
                  tag, t.year, t.month, t.day, t.hour, t.minute, t.second);
}

}  // namespace orvane::logger
