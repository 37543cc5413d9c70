// orvane-log fleet status|run FLEETFILE|marker TEXT|stop --broker URL: the services of a
// site driven as one through their broker.
#pragma once

#include "tools/fleet/fleet_coordinator.h"

namespace CLI {
class App;
}

namespace orvane::tools {

void AddFleetOptions(CLI::App* command, fleet::FleetOptions* options);
int Fleet(const fleet::FleetOptions& options);

}  // namespace orvane::tools
