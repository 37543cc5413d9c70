// Winsock 2.2 behind the platform interface. Polls use WSAPoll, so they work for any
// SOCKET value; errors are Winsock's own numbers already.

#include "platform/win32/windows_api.h"

#include "platform/platform.h"
#include "platform/win32/socket_errors.h"

namespace orvane::platform {

namespace win32 {

int PollOne(Socket s, short events, int timeoutMs) {
    if (s < 0) {
        WSASetLastError(WSAENOTSOCK);
        return -1;
    }
    WSAPOLLFD entry{};
    entry.fd = Native(s);
    entry.events = events;
    const int result = WSAPoll(&entry, 1, timeoutMs);
    if (result < 0) return -1;
    if (result == 0) return 0;
    if (entry.revents & POLLNVAL) {
        WSASetLastError(WSAENOTSOCK);
        return -1;
    }
    // A hang-up or an error counts as ready: the next call on the socket reports it, as
    // select reports a closed connection as readable.
    return 1;
}

}  // namespace win32

namespace {

// A send waits this long at most for room in the send buffer: a peer that stops reading
// makes the send fail with WSAETIMEDOUT instead of holding the caller forever.
constexpr int kSendRoomWaitMs = 10000;

}  // namespace

bool SocketsStartup() {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

void SocketsCleanup() {
    WSACleanup();
}

Socket TcpSocket() {
    return win32::FromNative(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
}

bool ParseIpv4(const char* text, uint32_t* addressNetworkOrder) {
    if (text == nullptr) return false;
    const unsigned long address = ::inet_addr(text);
    // inet_addr gives INADDR_NONE for text that is no address, and for 255.255.255.255
    // itself, which is no address a module can have.
    if (address == INADDR_NONE) return false;
    *addressNetworkOrder = static_cast<uint32_t>(address);
    return true;
}

bool Connect(Socket s, uint32_t addressNetworkOrder, uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = addressNetworkOrder;
    return ::connect(win32::Native(s), reinterpret_cast<const sockaddr*>(&address),
                     sizeof address) == 0;
}

bool ConnectWithin(Socket s, uint32_t addressNetworkOrder, uint16_t port, int timeoutMs,
                   bool (*cancelled)(const void* context), const void* context) {
    const SOCKET native = win32::Native(s);
    u_long nonBlocking = 1;
    if (::ioctlsocket(native, FIONBIO, &nonBlocking) != 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = addressNetworkOrder;
    bool connected = false;
    int error = 0;
    if (::connect(native, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        connected = true;
    } else if (WSAGetLastError() != WSAEWOULDBLOCK) {
        error = WSAGetLastError();
    } else {
        // The connect goes on in the background: it has ended when the socket shows as
        // writable (made) or with an error (refused). The wait is cut into short slices so
        // that a cancel is seen soon.
        const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
        error = WSAETIMEDOUT;
        for (;;) {
            if (cancelled != nullptr && cancelled(context)) {
                error = WSAEINTR;
                break;
            }
            const ULONGLONG now = GetTickCount64();
            if (now >= end) break;
            const ULONGLONG left = end - now;
            WSAPOLLFD ready{};
            ready.fd = native;
            ready.events = POLLWRNORM;
            const int polled = WSAPoll(&ready, 1, static_cast<INT>(left < 20 ? left : 20));
            if (polled < 0) {
                error = WSAGetLastError();
                break;
            }
            if (polled > 0) {
                int outcome = 0;
                int length = sizeof outcome;
                ::getsockopt(native, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&outcome),
                             &length);
                if (outcome == 0 && (ready.revents & (POLLERR | POLLHUP)))
                    outcome = WSAECONNREFUSED;
                connected = outcome == 0;
                error = outcome;
                break;
            }
        }
    }
    u_long blocking = 0;
    ::ioctlsocket(native, FIONBIO, &blocking);
    if (!connected) WSASetLastError(error);
    return connected;
}

int CloseSocket(Socket s) {
    return ::closesocket(win32::Native(s)) == 0 ? 0 : -1;
}

// A Winsock socket is a handle that the system numbers: no call puts a connection under a
// number of the caller's choice.
bool MoveSocketOnto(Socket /*fresh*/, Socket /*onto*/) {
    return false;
}

void ShutdownSocket(Socket s) {
    ::shutdown(win32::Native(s), SD_BOTH);
}

int Recv(Socket s, void* buffer, int length) {
    if (length < 0) length = 0;
    const int n = ::recv(win32::Native(s), static_cast<char*>(buffer), length, 0);
    return n == SOCKET_ERROR ? -1 : n;
}

int Send(Socket s, const void* data, int length) {
    if (length < 0) length = 0;
    // A blocking send on a socket that has room in its buffer takes the data at once; wait
    // for that room with a bound first.
    const int ready = win32::PollOne(s, POLLWRNORM, kSendRoomWaitMs);
    if (ready < 0) return -1;
    if (ready == 0) {
        WSASetLastError(WSAETIMEDOUT);
        return -1;
    }
    const int n = ::send(win32::Native(s), static_cast<const char*>(data), length, 0);
    return n == SOCKET_ERROR ? -1 : n;
}

int PollReadable(Socket s) {
    return win32::PollOne(s, POLLRDNORM, 0);
}

int PollWritable(Socket s) {
    return win32::PollOne(s, POLLWRNORM, 0);
}

int PollReadableWithin(Socket s, int timeoutMs) {
    return win32::PollOne(s, POLLRDNORM, timeoutMs < 0 ? 0 : timeoutMs);
}

int LastSocketError() {
    return WSAGetLastError();
}

}  // namespace orvane::platform
