// Simulated modules in the test process, each on an address of its own, for the runs of
// several modules and the service to log.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "sim/sim.h"

namespace orvane::test {

// A started module on `address` (a failed test when it cannot listen there).
std::unique_ptr<sim::Module> StartSimModule(const std::string& address);

// Whether the sample files below `folder` hold, in written order, the first `samples`
// samples of a module's stream for `channels` channels (told by sizes when they do not).
::testing::AssertionResult HoldsStream(const std::string& folder, int channels, uint64_t samples);

}  // namespace orvane::test
