// The version query: lets a host or a binding check which build of the library it loaded.
#include "OrvaneLogger/orvane.h"

#ifndef ORVANE_LIBRARY_VERSION
#error "the build defines ORVANE_LIBRARY_VERSION"
#endif

extern "C" const char* GetOrvaneLoggerVersion(void) {
    return ORVANE_LIBRARY_VERSION;
}
