// orvane-log catalog: every run of the services given, in one database (SQLite in its folder,
// or PostgreSQL with --db postgresql://...), reconciled with each service's API; `catalog show
// RUN` prints a run's loss ledger, `catalog metrics` the ledger as Prometheus text.
// orvane-log collect --to DIR gathers every closed file to central storage, verified.
#pragma once

#include "tools/catalog/catalog_options.h"

namespace CLI {
class App;
}

namespace orvane::tools {

void AddCatalogOptions(CLI::App* command, CatalogOptions* options);
void AddCollectOptions(CLI::App* command, CatalogOptions* options);

}  // namespace orvane::tools
