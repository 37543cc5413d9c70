// The options of orvane-log serve: where the service listens, its token, the modules it
// may reach, where its runs' folders go, and the simulated modules it may start for trying it
// without hardware.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/acquisition/run_markers.h"

namespace orvane::tools {

struct ServiceOptions {
    std::string listen;     // "[ADDRESS:]PORT"
    std::string token;      // given (--token): asked of every request, kept in no file
    std::string tokenFile;  // where the token is kept otherwise; empty: DefaultTokenFile()
    bool noToken = false;   // none asked: loopback only, for a machine of one user
    std::vector<std::string> allowModules;  // "ADDRESS[/BITS][:PORT]"; empty: module ports
    std::string folder = "orvane-data";
    int modules = 0;  // simulated modules started with the service
    std::string embeddedAddress = "127.0.0.1";
    bool fast = false;
    size_t keepEnded = 100;                   // ended runs held in memory
    size_t maxMarkers = kDefaultMarkerLimit;  // markers a run takes
};

}  // namespace orvane::tools
