// The loss ledger as people and Prometheus read it: a table of each module's samples on
// their way (acquired by the module, logged on the host, copied, verified), and the same as
// Prometheus text.
#pragma once

#include <string>
#include <vector>

#include "tools/catalog/catalog_store.h"

namespace orvane::tools::catalog {

// A table with a row per module and a header; "-" where a count is not known.
std::string LedgerTable(const std::vector<LedgerRow>& rows);

// The families orvane_catalog_samples{stage}, orvane_catalog_samples_lost and
// orvane_catalog_files{state}, labelled by service, run and module.
std::string LedgerMetrics(const std::vector<LedgerRow>& rows);

}  // namespace orvane::tools::catalog
