// The gathering of files to central storage: every closed file of the catalog not yet
// verified is copied from its service into DIR/HOST_PORT/run-ID/MODULE/PATH, through a
// ".part" file that a copy cut short resumes from its size (a Range request), and verified
// by its SHA-256 before it takes its name. A copy whose checksum differs (a cut or altered
// part, or a stored copy changed since) is copied again whole once; a copy verified is
// marked so in the catalog, and fetched again only when a recheck finds that its copy no
// longer matches (changed, cut short or gone).
#pragma once

#include <string>
#include <vector>

#include "tools/catalog/catalog_store.h"
#include "tools/catalog/service_access.h"

namespace orvane::tools::catalog {

struct CollectReport {
    int verified = 0;                   // files copied (or found already copied) and verified
    int copiedAgain = 0;                // of them, those whose copy's checksum differed
    int rechecked = 0;                  // verified copies found whole again
    int64_t bytes = 0;                  // fetched from the services
    std::vector<std::string> problems;  // files that could not be gathered, and why
};

// False only when the catalog cannot be written; a file that cannot be gathered is a
// problem of the report. With `recheck`, the copies already verified are hashed again, and
// copied again where they no longer match.
bool Collect(CatalogStore& store, const std::vector<ServiceAccess>& services, const std::string& to,
             int timeoutMs, bool recheck, CollectReport* report, std::string* error);

// Where the file's copy goes below `to`; "" when the catalog's names for it are not plain
// relative names (a service's names never choose a place outside `to`).
std::string CopyPath(const std::string& to, const CatalogFile& file);

}  // namespace orvane::tools::catalog
