#include "tools/version.h"

namespace orvane::tools {

// The tool is built with the library, from the same project version.
std::string LibraryVersion() {
    return ORVANE_PROJECT_VERSION;
}

std::string VersionText() {
    return std::string("orvane-log ") + ORVANE_PROJECT_VERSION + " (library " + LibraryVersion() +
           ")";
}

}  // namespace orvane::tools
