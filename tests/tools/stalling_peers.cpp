/*
 * Provides two peers that keep a client waiting: a module that accepts but stays silent, and a
 * port whose full listen queue leaves further connects hanging.
 */
#include "stalling_peers.h"

#include <gtest/gtest.h>

namespace orvane::test {

std::unique_ptr<sim::Module> StartSilentModule(const std::string& address) {
    sim::Options options;
    options.address = address;
    options.commandPort = 0;
    options.dataPort = 0;
    auto module = std::make_unique<sim::Module>(options);
    module->SetSilent(true);
    if (!module->Start()) {
        ADD_FAILURE() << "no silent module on " << address;
        return nullptr;
    }
    return module;
}

HangingPort::HangingPort(const std::string& address) {
    uint32_t ip = 0;
    if (!platform::ParseIpv4(address.c_str(), &ip)) return;
    listener_ = platform::TcpListen(address.c_str(), 0, 0);
    if (listener_ < 0) return;
    // The listener was opened on port 0, so the system picked the number.
    const uint16_t port = platform::LocalPort(listener_);
    // Connects until one no longer completes: the queue is full from then on. The system
    // keeps a few more than the backlog asked for.
    for (int i = 0; i < 16; ++i) {
        const platform::Socket s = platform::TcpSocket();
        if (s < 0) break;
        if (!platform::ConnectWithin(s, ip, port, 300, nullptr, nullptr)) {
            platform::CloseSocket(s);
            // Set only once a connect has failed to complete, so a port given out is one that
            // already hangs.
            port_ = port;
            return;
        }
        // Kept open and never accepted, so that it goes on holding its place in the queue.
        queued_.push_back(s);
    }
    ADD_FAILURE() << "the listen queue of a port on " << address << " did not fill";
}

HangingPort::~HangingPort() {
    for (platform::Socket s : queued_) platform::CloseSocket(s);
    if (listener_ >= 0) platform::CloseSocket(listener_);
}

}  // namespace orvane::test
