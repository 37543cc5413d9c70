// The version query: lets a host or a binding check which build of the library it loaded.
#include "OrvaneLogger/orvane.h"
#include "OrvaneLogger/orvane_version.h"

extern "C" const char* GetOrvaneLoggerVersion(void) {
    return ORVANE_LOGGER_VERSION;
}
