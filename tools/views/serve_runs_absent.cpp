// orvane-log serve in a build without an HTTP server: a clear refusal.
#include "tools/base/exit_codes.h"
#include "tools/base/messages.h"
#include "tools/views/serve_runs.h"

namespace orvane::tools {

int ServeRuns(const ServiceOptions&, const ServiceAttachment&) {
    PrintError("serve is not available in this build of orvane-log: it has no HTTP server");
    return kExitBadArguments;
}

}  // namespace orvane::tools
