/*
 * Answers that the live view is absent from this build.
 */
#include "tools/base/live_view_availability.h"

namespace orvane::tools {

bool LiveViewBuilt() {
    return false;
}

}  // namespace orvane::tools
