// orvane-log catalog --broker in a build without the broker link: a clear refusal.
#include "tools/base/exit_codes.h"
#include "tools/base/messages.h"
#include "tools/catalog/follow.h"

namespace orvane::tools::catalog {

int FollowBroker(CatalogStore&, const CatalogOptions&, const std::vector<ServiceAccess>&) {
    PrintError(
        "catalog --broker is not available in this build of orvane-log: it has no broker "
        "link (libmosquitto)");
    return kExitBadArguments;
}

}  // namespace orvane::tools::catalog
