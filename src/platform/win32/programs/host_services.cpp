// What the command-line host needs beyond the library's own services: a connect that gives
// up, host-name lookup and the terminal's width.
#include "platform/win32/windows_api.h"

#include <io.h>

#include <chrono>

#include "platform/programs.h"

namespace orvane::platform {

ConnectOutcome ProbeConnect(uint32_t addressNetworkOrder, uint16_t port, int timeoutMs,
                            bool (*cancelled)()) {
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return ConnectOutcome::kFailed;
    u_long nonBlocking = 1;
    ::ioctlsocket(s, FIONBIO, &nonBlocking);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = addressNetworkOrder;
    ConnectOutcome outcome = ConnectOutcome::kFailed;
    if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        outcome = ConnectOutcome::kConnected;
    } else if (WSAGetLastError() == WSAEWOULDBLOCK) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        outcome = ConnectOutcome::kTimedOut;
        while (std::chrono::steady_clock::now() < end) {
            if (cancelled != nullptr && cancelled()) {
                outcome = ConnectOutcome::kCancelled;
                break;
            }
            // A connect that ends shows as writable (made) or as an error (refused).
            WSAPOLLFD ready{};
            ready.fd = s;
            ready.events = POLLWRNORM;
            const int polled = WSAPoll(&ready, 1, 20);
            if (polled < 0) {
                outcome = ConnectOutcome::kFailed;
                break;
            }
            if (polled > 0) {
                int error = 0;
                int length = sizeof error;
                ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
                outcome = error == 0 && !(ready.revents & (POLLERR | POLLHUP))
                              ? ConnectOutcome::kConnected
                              : ConnectOutcome::kFailed;
                break;
            }
        }
    }
    ::closesocket(s);
    return outcome;
}

bool ResolveIpv4(const char* name, std::string* dotted) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return false;
    char text[INET_ADDRSTRLEN] = {0};
    auto* address = reinterpret_cast<sockaddr_in*>(found->ai_addr);
    const bool ok = ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr;
    ::freeaddrinfo(found);
    if (ok) *dotted = text;
    return ok;
}

int TerminalColumns(FILE* stream) {
    if (stream == nullptr) return 0;
    const intptr_t handle = _get_osfhandle(_fileno(stream));
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (handle == -1 || !GetConsoleScreenBufferInfo(reinterpret_cast<HANDLE>(handle), &info)) {
        return 0;
    }
    return info.srWindow.Right - info.srWindow.Left + 1;
}

}  // namespace orvane::platform
