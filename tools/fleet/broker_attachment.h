// The broker link as a part of the service (orvane-log serve --broker), and whether this
// build of orvane-log has it: where libmosquitto links for the target (not the cross build
// for Windows), one of two sources answers.
#pragma once

#include "tools/fleet/broker_options.h"
#include "tools/views/serve_runs.h"

namespace orvane::tools::fleet {

// The refusal of --broker (and of fleet) where the broker link is left out.
inline constexpr const char* kNoBrokerMessage =
    "this build of orvane-log has no broker link (--broker and fleet need libmosquitto "
    "built for this system); serve without --broker";

bool BrokerBuilt();

// The service's part that joins it to the broker the options name.
ServiceAttachment BrokerAttachment(const BrokerOptions& options);

}  // namespace orvane::tools::fleet
