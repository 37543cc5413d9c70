// Whether this build of orvane-log has the live view (run --serve). The build includes it
// where libmicrohttpd can be linked for the target system, and one of two sources answers.
#pragma once

namespace orvane::tools {

// The refusal of --serve where the live view is left out.
inline constexpr const char* kNoLiveViewMessage =
    "this build of orvane-log has no live view (--serve needs libmicrohttpd built for this "
    "system); run without --serve";

bool LiveViewBuilt();

}  // namespace orvane::tools
