// Where the module is, as run and info take it: an address or host name, or none for the
// simulated module started in this process, its ports, and how long a connect may take.
#pragma once

#include <string>

#include "OrvaneLogger/protocol.hpp"

namespace orvane::tools {

struct ModuleOptions {
    std::string address;  // empty: start the embedded module
    int commandPort = protocol::kCommandPort;
    int dataPort = protocol::kDataPort;
    std::string embeddedAddress = "127.0.0.1";
    bool fast = false;            // the embedded module streams as fast as it can, not at the rate
    double connectTimeout = 5.0;  // seconds for each connection to open
    bool embedded() const { return address.empty(); }
    const std::string& target() const { return embedded() ? embeddedAddress : address; }
};

}  // namespace orvane::tools
