/*
 * Reads from the library why each file of an acquisition began, and asks it to begin a new one.
 * Both go by the acquisition's data socket.
 */
#include "tools/acquisition/file_splits.h"

#include <mutex>

#include "OrvaneLogger/orvane.h"
#include "tools/base/messages.h"

namespace orvane::tools {

const char* FileReasonText(int32_t reason) {
    switch (reason) {
        case ORVANE_FILE_FIRST:
            return "start";
        case ORVANE_FILE_AGE:
            return "time";
        case ORVANE_FILE_SIZE:
            return "size";
        case ORVANE_FILE_COMMAND:
            return "command";
        case ORVANE_FILE_REFUSED:
            return "refused";
        default:
            return "";
    }
}

std::map<std::string, std::string> FileReasons(int32_t dataSkt) {
    std::map<std::string, std::string> reasons;
    // Called without buffers, for the number of files alone. A negative answer skips the loop and
    // gives an empty map.
    const int32_t count = GetSampleFileStart(dataSkt, 0, nullptr, nullptr, 0);
    for (int32_t i = 0; i < count; ++i) {
        int32_t reason = -1;
        char name[512] = "";
        // A failed read ends the walk but keeps the reasons gathered so far.
        if (GetSampleFileStart(dataSkt, static_cast<uint32_t>(i), &reason, name, sizeof name) < 0)
            break;
        // A file that could not be opened has no name, and no file to describe.
        if (name[0] != '\0') reasons[name] = FileReasonText(reason);
    }
    return reasons;
}

bool AskForNewFile(int32_t dataSkt, std::string* error) {
    if (SplitSampleFile(dataSkt) == 1) return true;
    *error = LibraryReason();
    return false;
}

}  // namespace orvane::tools
