// A tiny loopback TCP peer for tests that need a real connection but not a module.
#pragma once

#include <string>
#include <vector>

#include "platform/programs.h"

namespace orvane::test {

class Listener {
public:
    // Listens on `address`:`port` (0 = any free port).
    explicit Listener(const std::string& address, uint16_t port = 0);
    ~Listener();
    bool ok() const { return listener_ >= 0; }
    uint16_t port() const { return port_; }
    // Accepts one connection (waits up to timeoutMs); -1 on time-out.
    platform::Socket AcceptOne(int timeoutMs = 10000);

private:
    platform::Socket listener_;
    uint16_t port_ = 0;
};

// A listener whose queue is full: further connects are neither taken nor refused, as with
// a module that hangs or a host that drops the packets.
class FullListener {
public:
    explicit FullListener(const std::string& address);
    ~FullListener();
    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;
    int port() const { return port_; }

private:
    platform::Socket listener_ = platform::kNoSocket;
    int port_ = 0;
    std::vector<platform::Socket> fillers_;
};

// Starts a connect to `address`:`port` that does not wait for its end (a non-blocking
// socket), or -1; the caller closes it with platform::CloseSocket. One file per platform
// implements it (posix/, win32/).
platform::Socket StartConnect(const std::string& address, uint16_t port);

// Receives exactly `count` bytes (waits up to timeoutMs for each piece); fewer on close.
std::string ReceiveBytes(platform::Socket s, size_t count, int timeoutMs = 10000);

}  // namespace orvane::test
