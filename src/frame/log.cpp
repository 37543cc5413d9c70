// The diagnostic log: one time-stamped line per call, appended to a fixed file.
#include "frame/log.h"

#include <cstdio>
#include <string>

#include "OrvaneLogger/frame.hpp"
#include "frame/hires_timer.h"
#include "platform/platform.h"

namespace orvane {

char* TimeStamp(char* buffer) {
    const platform::LocalTime now = platform::GetLocalTime();
    std::snprintf(buffer, 256, "%d%c%d%c%d%c%d%c%d%c%d%c%d", now.year, '/', now.month, '/', now.day,
                  ' ', now.hour, ':', now.minute, ':', now.second, ':', now.millisecond);
    return buffer;
}

void LogLine(const char* label, const char* message) {
    // The stopwatch is only the scratch area of the time stamp; it lives for this call.
    HiResTimer scratch;
    TimeStamp(scratch.text);
    // Labels and messages are written as given (no cutting), so the line is built in a
    // string of its own size; the platform appends it with a single write at the end of
    // the file, which keeps concurrent lines whole. A missing folder drops the line.
    std::string line = scratch.text;
    line += ":: ";
    line += label ? label : "";
    line += " ==> ";
    line += message ? message : "";
    line += '\n';
    platform::AppendText(kLogPath, line.c_str());
}

}  // namespace orvane
