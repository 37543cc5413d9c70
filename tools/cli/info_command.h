// orvane-log info: what a module says about itself, as text or as one JSON object.
#pragma once

#include "tools/acquisition/module_options.h"

namespace CLI {
class App;
}

namespace orvane::tools {

struct InfoOptions {
    ModuleOptions module;
    bool json = false;  // one JSON object on standard output
};

void AddInfoOptions(CLI::App* command, InfoOptions* options);
int ShowInfo(const InfoOptions& options);

}  // namespace orvane::tools
