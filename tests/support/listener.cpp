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

std::string ReceiveBytes(platform::Socket s, size_t count, int timeoutMs) {
    std::string bytes;
    char buffer[4096];
    while (bytes.size() < count) {
        if (platform::WaitReadable(s, timeoutMs) <= 0) break;
        size_t want = count - bytes.size();
        if (want > sizeof buffer) want = sizeof buffer;
        int n = platform::Recv(s, buffer, static_cast<int>(want));
        if (n <= 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
}

}  // namespace orvane::test
