// The options of orvane-log info.
#pragma once

#include <functional>

#include "tools/run/module_options.h"

namespace orvane::tools {

struct InfoOptions {
    ModuleOptions module;
    bool json = false;  // one JSON object on standard output
};

void AddInfoCommand(CLI::App* app, InfoOptions* options, std::function<void()> chosen);

}  // namespace orvane::tools
