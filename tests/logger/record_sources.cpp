// The file records are internal to the library, so their code is not exported. The tests
// build the same sources into the test program, to make the records StartLogger would
// make and to exercise them directly; both copies share one definition and one layout.
#include "OrvaneLogger/frame.hpp"
#include "frame/log.h"

#include "logger/age_flush.cpp"           // NOLINT(bugprone-suspicious-include)
#include "logger/binary_file.cpp"         // NOLINT(bugprone-suspicious-include)
#include "logger/binary_file_buffer.cpp"  // NOLINT(bugprone-suspicious-include)
#include "logger/text_file.cpp"           // NOLINT(bugprone-suspicious-include)

namespace orvane {

// The library's internal log writer, for the record code built here: the exported Log.
void LogLine(const char* label, const char* message) {
    Log(const_cast<char*>(label), const_cast<char*>(message));
}

}  // namespace orvane
