/*
 * Gives tests real TCP peers: one that accepts connections and one whose queue stays full. Each
 * class owns its listening socket and closes it on destruction, while a socket from AcceptOne
 * belongs to the caller.
 */
#include "support/listener.h"

namespace orvane::test {

Listener::Listener(const std::string& address, uint16_t port)
    : listener_(platform::TcpListen(address.c_str(), port, 64)) {
    if (listener_ >= 0) port_ = platform::LocalPort(listener_);
}

Listener::~Listener() {
    if (listener_ >= 0) platform::CloseSocket(listener_);
}

platform::Socket Listener::AcceptOne(int timeoutMs) {
    if (platform::WaitReadable(listener_, timeoutMs) <= 0) return platform::kNoSocket;
    return platform::Accept(listener_);
}

FullListener::FullListener(const std::string& address) {
    listener_ = platform::TcpListen(address.c_str(), 0, 0);
    port_ = platform::LocalPort(listener_);
    // The port must be known before these connects start. With a backlog of 0 and no accept, they
    // use up the queue.
    for (int i = 0; i < 4; ++i)
        fillers_.push_back(StartConnect(address, static_cast<uint16_t>(port_)));
}

FullListener::~FullListener() {
    for (platform::Socket s : fillers_) platform::CloseSocket(s);
    platform::CloseSocket(listener_);
}

std::string ReceiveBytes(platform::Socket s, size_t count, int timeoutMs) {
    std::string bytes;
    char buffer[4096];
    while (bytes.size() < count) {
        if (platform::WaitReadable(s, timeoutMs) <= 0) break;
        // Asking for no more than the rest leaves later bytes in the socket: a count of 5000 asks
        // for 4096 and, once those have come, for 904.
        size_t want = count - bytes.size();
        if (want > sizeof buffer) want = sizeof buffer;
        int n = platform::Recv(s, buffer, static_cast<int>(want));
        if (n <= 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
}

}  // namespace orvane::test
