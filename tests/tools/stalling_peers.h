// Peers that hold a host up: a module that accepts every connection and never answers,
// and a port whose connects never complete (its listen queue is full and nothing takes
// from it), for the tests of what waits on a module and for how long.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/programs.h"
#include "sim/sim.h"

namespace orvane::test {

// A silent module on `address`, on ports of its own (any free ones), so that many can share
// one address; null (and a failed test) when it cannot listen.
std::unique_ptr<sim::Module> StartSilentModule(const std::string& address);

// A port on `address` that takes no connection: a connect to it waits until the
// connecting side gives up.
class HangingPort {
public:
    explicit HangingPort(const std::string& address);
    ~HangingPort();
    HangingPort(const HangingPort&) = delete;
    HangingPort& operator=(const HangingPort&) = delete;

    // 0 when no such port could be made.
    uint16_t port() const { return port_; }

private:
    platform::Socket listener_ = -1;
    std::vector<platform::Socket> queued_;  // the connects that fill its queue
    uint16_t port_ = 0;
};

}  // namespace orvane::test
