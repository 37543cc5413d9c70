// The exported diagnostic log call. It sits in a file of its own, apart from the library's
// internal LogLine, so that a program linking the frame layer for its internals next to the
// shared library gets the log call of the shared library, never a second copy.
#include "OrvaneLogger/frame.hpp"
#include "frame/log.h"

void Log(char* const label, char* const message) {
    orvane::LogLine(label, message);
}
