// The service (orvane-log serve): listens for the API and the page until SIGTERM or Ctrl-C,
// then ends every run cleanly. A build without the live view refuses it.
#pragma once

#include "tools/views/service_options.h"

namespace orvane::tools {

int ServeRuns(const ServiceOptions& options);

}  // namespace orvane::tools
