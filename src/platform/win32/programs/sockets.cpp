// Socket operations that only the programs beside the library need (the simulated module,
// test clients), not the library.

#include "platform/win32/windows_api.h"

#include "platform/programs.h"
#include "platform/win32/socket_errors.h"

namespace orvane::platform {

namespace {

// A program beside the library (the simulated module on its own, a test client) may run
// without the library, which starts Winsock at its load: such programs start it once for
// themselves. Winsock counts its start-ups, so the library's own start and stop are not
// disturbed.
const bool programSocketsStarted = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}();

}  // namespace

bool SendAll(Socket s, const void* data, int length) {
    const char* bytes = static_cast<const char*>(data);
    while (length > 0) {
        const int n = Send(s, bytes, length);
        if (n <= 0) return false;
        bytes += n;
        length -= n;
    }
    return true;
}

int WaitReadable(Socket s, int timeoutMs) {
    return win32::PollOne(s, POLLRDNORM, timeoutMs < 0 ? -1 : timeoutMs);
}

Socket TcpListen(const char* address, uint16_t port, int backlog) {
    uint32_t binary = 0;
    if (!ParseIpv4(address, &binary)) {
        WSASetLastError(WSAEINVAL);
        return kNoSocket;
    }
    const Socket s = TcpSocket();
    if (s < 0) return kNoSocket;
    // Exclusive use, not SO_REUSEADDR: on Windows that would let a second listener take
    // the same address and port. A closed listener's port can be bound again at once.
    BOOL on = TRUE;
    ::setsockopt(win32::Native(s), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                 reinterpret_cast<const char*>(&on), sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = binary;
    if (::bind(win32::Native(s), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ::listen(win32::Native(s), backlog) != 0) {
        const int error = WSAGetLastError();
        ::closesocket(win32::Native(s));
        WSASetLastError(error);
        return kNoSocket;
    }
    return s;
}

Socket Accept(Socket listener) {
    return win32::FromNative(::accept(win32::Native(listener), nullptr, nullptr));
}

uint16_t LocalPort(Socket s) {
    sockaddr_in local{};
    int size = sizeof local;
    if (::getsockname(win32::Native(s), reinterpret_cast<sockaddr*>(&local), &size) != 0) return 0;
    return ntohs(local.sin_port);
}

void Shutdown(Socket s) {
    ::shutdown(win32::Native(s), SD_BOTH);
}

void AbortiveClose(Socket s) {
    linger hard{};
    hard.l_onoff = 1;
    hard.l_linger = 0;
    ::setsockopt(win32::Native(s), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard),
                 sizeof hard);
    ::closesocket(win32::Native(s));
}

void SetNoDelay(Socket s) {
    BOOL on = TRUE;
    ::setsockopt(win32::Native(s), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on),
                 sizeof on);
}

int SendWithin(Socket s, const void* data, int length, int timeoutMs) {
    if (s < 0) return -1;
    if (length <= 0) return 0;
    const int ready = win32::PollOne(s, POLLWRNORM, timeoutMs);
    if (ready < 0) return -1;
    if (ready == 0) return 0;
    // A blocking send waits until every byte is taken, however long the host does not
    // read: this one send runs in non-blocking mode and takes what fits.
    const SOCKET native = win32::Native(s);
    u_long nonBlocking = 1;
    if (::ioctlsocket(native, FIONBIO, &nonBlocking) != 0) return -1;
    const int sent = ::send(native, static_cast<const char*>(data), length, 0);
    const int error = sent == SOCKET_ERROR ? WSAGetLastError() : 0;
    u_long blocking = 0;
    ::ioctlsocket(native, FIONBIO, &blocking);
    if (sent == SOCKET_ERROR) {
        WSASetLastError(error);
        return error == WSAEWOULDBLOCK ? 0 : -1;
    }
    return sent;
}

void SetMaxSegmentSize(Socket s, int bytes) {
    // Winsock has no settable maximum segment size (TCP_MAXSEG is read-only there): the
    // stream keeps the system's segments.
    (void)s;
    (void)bytes;
}

}  // namespace orvane::platform
