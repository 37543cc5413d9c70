// orvane-log serve: a service that holds no run until asked, with an HTTP API that starts,
// lists, marks and stops runs.
#pragma once

#include "tools/views/service_options.h"

namespace CLI {
class App;
}

namespace orvane::tools {

void AddServeOptions(CLI::App* command, ServiceOptions* options);

}  // namespace orvane::tools
