#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "support/listener.h"

namespace orvane::test {

platform::Socket StartConnect(const std::string& address, uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1) return platform::kNoSocket;
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // A non-blocking connect is under way when it returns; the caller watches the socket.
    if (s >= 0) (void)connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to);
    return s;
}

}  // namespace orvane::test
