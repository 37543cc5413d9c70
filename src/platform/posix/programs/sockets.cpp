// The sockets of the programs beside the library, on POSIX: the server side, sends that loop or
// wait, and socket options. Failures are recorded for LastSocketError as the library's sockets
// record theirs.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/socket_errors.h"
#include "platform/programs.h"

namespace orvane::platform {

// Covers a server's work with TCP sockets: listening, accepting, waiting, sending and closing.
// Waits go through PollOne, which records its own failures, while TcpListen, Accept and SendWithin
// record those of their direct system calls.
bool SendAll(Socket s, const void* data, int length) {
    const char* bytes = static_cast<const char*>(data);
    while (length > 0) {
        // Send may take only part: if 600 of 1000 bytes go, the next round offers the last 400.
        int n = Send(s, bytes, length);
        if (n <= 0) return false;
        bytes += n;
        length -= n;
    }
    return true;
}

int WaitReadable(Socket s, int timeoutMs) {
    return PollOne(s, POLLIN, timeoutMs < 0 ? -1 : timeoutMs);
}

Socket TcpListen(const char* address, uint16_t port, int backlog) {
    uint32_t binary = 0;
    if (!ParseIpv4(address, &binary)) {
        SetLastSocketError(kWsaEinval);
        return kNoSocket;
    }
    Socket s = TcpSocket();
    if (s < 0) return kNoSocket;
    int on = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    // ParseIpv4 already gives network byte order, so only the port is converted.
    local.sin_addr.s_addr = binary;
    if (::bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) < 0 ||
        ::listen(s, backlog) < 0) {
        // Recorded before the close, which could change errno.
        SetLastFromErrno();
        ::close(s);
        return kNoSocket;
    }
    return s;
}

Socket Accept(Socket listener) {
    int s;
    do {
        // The close-on-exec flag is not inherited from the listener, so it is requested for each
        // connection.
        s = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    } while (s < 0 && errno == EINTR);
    if (s < 0) {
        SetLastFromErrno();
        return kNoSocket;
    }
    return s;
}

// Tells which port the system chose after a listen on port 0; a result of 0 means failure.
uint16_t LocalPort(Socket s) {
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (::getsockname(s, reinterpret_cast<sockaddr*>(&local), &size) < 0) return 0;
    return ntohs(local.sin_port);
}

// Ends both directions but keeps the descriptor, which still has to be closed.
void Shutdown(Socket s) {
    ::shutdown(s, SHUT_RDWR);
}

void AbortiveClose(Socket s) {
    linger hard{};
    // Lingering for zero seconds makes close drop unsent data and reset the connection.
    hard.l_onoff = 1;
    hard.l_linger = 0;
    ::setsockopt(s, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(s);
}

void SetNoDelay(Socket s) {
    int on = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Returns the bytes sent, possibly fewer than length, 0 if the socket took none in time, or -1
// with the error recorded.
int SendWithin(Socket s, const void* data, int length, int timeoutMs) {
    if (s < 0) {
        SetLastSocketError(kWsaEnotsock);
        return -1;
    }
    if (length <= 0) return 0;
    const int ready = PollOne(s, POLLOUT, timeoutMs);
    if (ready <= 0) return ready;
    ssize_t sent;
    do {
        // Writable means room for some bytes, not for all; without MSG_DONTWAIT a large send on a
        // blocking socket could outlast the timeout.
        sent = ::send(s, data, static_cast<size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        SetLastFromErrno();
        return -1;
    }
    return static_cast<int>(sent);
}

void SetMaxSegmentSize(Socket s, int bytes) {
    ::setsockopt(s, IPPROTO_TCP, TCP_MAXSEG, &bytes, sizeof bytes);
}

}  // namespace orvane::platform
