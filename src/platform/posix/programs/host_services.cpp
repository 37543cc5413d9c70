// What the command-line host needs beyond the library's own services: a connect that gives
// up, host-name lookup and the terminal's width.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/programs.h"

namespace orvane::platform {

ConnectOutcome ProbeConnect(uint32_t addressNetworkOrder, uint16_t port, int timeoutMs,
                            bool (*cancelled)()) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return ConnectOutcome::kFailed;
    ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) | O_NONBLOCK);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = addressNetworkOrder;
    ConnectOutcome outcome = ConnectOutcome::kFailed;
    if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        outcome = ConnectOutcome::kConnected;
    } else if (errno == EINPROGRESS || errno == EINTR) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        outcome = ConnectOutcome::kTimedOut;
        while (std::chrono::steady_clock::now() < end) {
            if (cancelled != nullptr && cancelled()) {
                outcome = ConnectOutcome::kCancelled;
                break;
            }
            pollfd ready{s, POLLOUT, 0};
            const int polled = ::poll(&ready, 1, 20);
            if (polled < 0 && errno != EINTR) {
                outcome = ConnectOutcome::kFailed;
                break;
            }
            if (polled > 0) {
                int error = 0;
                socklen_t length = sizeof error;
                ::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length);
                outcome = error == 0 ? ConnectOutcome::kConnected : ConnectOutcome::kFailed;
                break;
            }
        }
    }
    ::close(s);
    return outcome;
}

bool ResolveIpv4(const char* name, std::string* dotted) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return false;
    char text[INET_ADDRSTRLEN] = {0};
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    const bool ok = ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr;
    ::freeaddrinfo(found);
    if (ok) *dotted = text;
    return ok;
}

int TerminalColumns(FILE* stream) {
    if (stream == nullptr || ::isatty(fileno(stream)) != 1) return 0;
    winsize size{};
    if (::ioctl(fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

}  // namespace orvane::platform
