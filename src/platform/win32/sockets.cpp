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

int CloseSocket(Socket s) {
    return ::closesocket(win32::Native(s)) == 0 ? 0 : -1;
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
