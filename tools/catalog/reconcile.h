// The reconcile: the catalog asks each service for every run it lists (GET /api/runs), each
// run's files with their sizes and checksums (GET /api/runs/ID/files), and, for ids below
// the lowest listed that the catalog has not seen end, the run itself (GET /api/runs/ID,
// which a service answers from the run's folder): so a run is not missed however long the
// catalog was away, and asking again changes nothing that did not change.
#pragma once

#include <string>
#include <vector>

#include "tools/catalog/catalog_store.h"
#include "tools/catalog/service_access.h"

namespace orvane::tools::catalog {

struct ReconcileReport {
    int servicesAsked = 0;
    int runs = 0;                       // runs written
    int files = 0;                      // files listed
    std::vector<std::string> problems;  // a service that could not be asked, and why
};

// False only when the catalog cannot be written (the reason in `error`); a service that
// cannot be asked is a problem of the report, and the others are asked all the same.
bool Reconcile(CatalogStore& store, const std::vector<ServiceAccess>& services, int timeoutMs,
               ReconcileReport* report, std::string* error);

// The one run `id` of the service again (its status and files); a service that cannot be
// asked is a problem of the report.
bool ReconcileRun(CatalogStore& store, const ServiceAccess& service, const std::string& id,
                  int timeoutMs, ReconcileReport* report, std::string* error);

}  // namespace orvane::tools::catalog
