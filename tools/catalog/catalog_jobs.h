// The catalog's jobs as the command line runs them: `orvane-log catalog` (reconcile with the
// services, `show RUN`, `metrics`) and `orvane-log collect --to DIR`. A build without the
// catalog (no SQLite or libpq for the target) refuses both, saying why.
#pragma once

#include "tools/catalog/catalog_options.h"

namespace orvane::tools {

int RunCatalog(const CatalogOptions& options);
int RunCollect(const CatalogOptions& options);
// Whether this build has the catalog.
bool CatalogBuilt();

}  // namespace orvane::tools
