// orvane-log catalog --broker: the catalog kept up to date as the services' events come,
// until SIGTERM or Ctrl-C. It reconciles every service at the start, after every
// (re)connection to the broker (the events of a gap may be lost to it) and every
// --reconcile-seconds; between, each event's run is looked at again at once.
#pragma once

#include <vector>

#include "tools/catalog/catalog_options.h"
#include "tools/catalog/catalog_store.h"
#include "tools/catalog/service_access.h"

namespace orvane::tools::catalog {

// The process's exit code: 0 once stopped, 2 for broker settings that cannot work, 1 when
// the catalog cannot be written.
int FollowBroker(CatalogStore& store, const CatalogOptions& options,
                 const std::vector<ServiceAccess>& services);

}  // namespace orvane::tools::catalog
