// A module that holds a host up: it accepts every connection and never answers, for the
// tests of what waits on a module and for how long (support/listener.h has the port whose
// connects never complete).
#pragma once

#include <memory>
#include <string>

#include "sim/sim.h"

namespace orvane::test {

// A silent module on `address`, on ports of its own (any free ones), so that many can share
// one address; null (and a failed test) when it cannot listen.
std::unique_ptr<sim::Module> StartSilentModule(const std::string& address);

}  // namespace orvane::test
