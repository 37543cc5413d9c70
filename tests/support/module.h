// Starting a simulated module on a test's own loopback address.
#pragma once

#include <memory>
#include <string>

#include "sim/sim.h"

namespace orvane::test {

// A module listening on `address` (standard ports unless `options` says otherwise), or
// none when it could not bind; the caller asserts on the result.
inline std::unique_ptr<sim::Module> StartModule(const std::string& address,
                                                sim::Options options = {}) {
    options.address = address;
    auto module = std::make_unique<sim::Module>(options);
    if (!module->Start()) return nullptr;
    return module;
}

}  // namespace orvane::test
