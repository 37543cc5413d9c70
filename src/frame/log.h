// The diagnostic log, for the library's own code: the same line writer as the exported
// Log, taking const texts, plus a formatting variant.
#pragma once

namespace orvane {

// The fixed path of the diagnostic log, as the library names it on every platform.
constexpr const char* kLogPath = "D:\\Debug\\execption.txt";

// Writes "<time stamp>:: <label> ==> <message>\n" to the diagnostic log.
void LogLine(const char* label, const char* message);

// Formats the current local time as "year/month/day hour:minute:second:ms" into `buffer`
// (256 characters) and returns it.
char* TimeStamp(char* buffer);

}  // namespace orvane
