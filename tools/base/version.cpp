#include "tools/base/version.h"

#include "OrvaneLogger/orvane.h"

namespace orvane::tools {

// The library that was loaded, which may be another build than the tool's.
std::string LibraryVersion() {
    return GetOrvaneLoggerVersion();
}

std::string ToolVersion() {
    return std::string("orvane-log ") + ORVANE_PROJECT_VERSION;
}

std::string VersionText() {
    return ToolVersion() + " (library " + LibraryVersion() + ")";
}

}  // namespace orvane::tools
