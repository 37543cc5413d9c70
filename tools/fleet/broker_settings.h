// The connection settings that the options name (the service's and the coordinator's):
// the URL parsed, the password read from its file, the CA only for TLS.
#pragma once

#include <string>

#include "tools/fleet/broker_link.h"
#include "tools/fleet/broker_options.h"

namespace orvane::tools::fleet {

// False, with why, for options that cannot work.
bool SettingsFromOptions(const BrokerOptions& options, BrokerSettings* settings,
                         std::string* error);

// The first line of a file, without its line end; false when it cannot be read.
bool FirstLineOf(const std::string& path, std::string* line);

}  // namespace orvane::tools::fleet
