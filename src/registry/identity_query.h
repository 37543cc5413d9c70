// The module identity query: "01\r" on a short second connection to the identity port.
#pragma once

#include <cstdint>

#include "OrvaneLogger/OrvaneCmd.hpp"

namespace orvane {

// Sends the request on `s`, waits up to 1000 ms (tick count) for one reply and stores the
// identifier and name in `entry`. True when a reply was received and parsed.
bool QueryIdentity(int32_t s, OrvaneCmd& entry);

}  // namespace orvane
