#include <winsock2.h>
#include <ws2tcpip.h>

#include "support/listener.h"

namespace orvane::test {

platform::Socket StartConnect(const std::string& address, uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1) return platform::kNoSocket;
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return platform::kNoSocket;
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    // A non-blocking connect is under way when it returns; the caller watches the socket.
    (void)connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to);
    return static_cast<platform::Socket>(static_cast<uint32_t>(s));
}

}  // namespace orvane::test
