// The exported file change of an entry, in a file of its own (as every export beside internal
// code is), so that a program linking the logger layer for ChangeSampleFile never gets a
// second copy of it.
#include "OrvaneLogger/OrvaneLogger.hpp"
#include "frame/hires_timer.h"
#include "logger/sample_file_change.h"
#include "platform/platform.h"

bool OrvaneLogger::ChangeTimeStamp() {
    const orvane::platform::LocalTime t = orvane::platform::GetLocalTime();
    if (fileTimer) fileTimer->Reset();
    orvane::logger::ChangeSampleFile(*this, t);
    return true;
}
