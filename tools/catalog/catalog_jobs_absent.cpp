// orvane-log catalog and collect in a build without the catalog: a clear refusal.
#include "tools/base/exit_codes.h"
#include "tools/base/messages.h"
#include "tools/catalog/catalog_jobs.h"

namespace orvane::tools {

namespace {

int Refuse(const char* what) {
    PrintError(std::string(what) +
               " is not available in this build of orvane-log: it was built without SQLite, "
               "libpq and the service's HTTP server");
    return kExitBadArguments;
}

}  // namespace

int RunCatalog(const CatalogOptions&) {
    return Refuse("catalog");
}

int RunCollect(const CatalogOptions&) {
    return Refuse("collect");
}

bool CatalogBuilt() {
    return false;
}

}  // namespace orvane::tools
