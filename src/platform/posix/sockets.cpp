// BSD sockets behind the library's platform interface. Errors are mapped to Winsock
// numbers, polls use poll() (no FD_SETSIZE limit), and sends never raise SIGPIPE.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/platform.h"
#include "platform/posix/socket_errors.h"

namespace orvane::platform {

namespace {

// Errno values without a case pass through unchanged, so LastSocketError can also return a plain
// errno. EAGAIN needs no EWOULDBLOCK case beside it: on Linux both have the same value, and a
// second label would not compile.
int WinsockCode(int error) {
    switch (error) {
        case EINTR:
            return kWsaEintr;
        case EBADF:
            return kWsaEnotsock;  // Winsock reports an invalid handle as "not a socket"
        case ENOTSOCK:
            return kWsaEnotsock;
        case EFAULT:
            return kWsaEfault;
        case EINVAL:
            return kWsaEinval;
        case EAGAIN:
            return kWsaEwouldblock;
        case EINPROGRESS:
            return kWsaEinprogress;
        case ENETDOWN:
            return kWsaEnetdown;
        case ECONNABORTED:
            return kWsaEconnaborted;
        case ECONNRESET:
            return kWsaEconnreset;
        // A send on a connection already shut down gives EPIPE; callers see it as a reset, the
        // same code as for ECONNRESET.
        case EPIPE:
            return kWsaEconnreset;
        case ENOTCONN:
            return kWsaEnotconn;
        case ETIMEDOUT:
            return kWsaEtimedout;
        case ECONNREFUSED:
            return kWsaEconnrefused;
        case EHOSTUNREACH:
            return kWsaEhostunreach;
        case ENETUNREACH:
            return 10051;
        case EADDRINUSE:
            return 10048;
        case EADDRNOTAVAIL:
            return 10049;
        case EAFNOSUPPORT:
            return 10047;
        case EMFILE:
            return 10024;
        case ENOBUFS:
            return 10055;
        case EISCONN:
            return 10056;
        case EALREADY:
            return 10037;
        case EMSGSIZE:
            return 10040;
        case EPROTONOSUPPORT:
            return 10043;
        case EOPNOTSUPP:
            return 10045;
        default:
            return error;
    }
}

// The last error of this thread, kept as a Winsock code. errno itself is not enough: a
// poll failure without an errno (POLLNVAL) must still report "not a socket".
thread_local int lastError = 0;

}  // namespace

void SetLastSocketError(int winsockCode) {
    lastError = winsockCode;
}

// Must directly follow the failed call, since any library call in between may change errno.
void SetLastFromErrno() {
    lastError = WinsockCode(errno);
}

int PollOne(Socket s, short events, int timeoutMs) {
    // poll() skips a negative descriptor and reports no events for it, so without this check a
    // missing socket would look merely not ready.
    if (s < 0) {
        lastError = kWsaEnotsock;
        return -1;
    }
    pollfd entry{};
    entry.fd = s;
    entry.events = events;
    int result;
    // An interrupted zero-wait poll is not repeated; it drops to the failure branch and is
    // recorded as kWsaEintr.
    do {
        result = ::poll(&entry, 1, timeoutMs);
    } while (result < 0 && errno == EINTR && timeoutMs != 0);
    if (result < 0) {
        SetLastFromErrno();
        return -1;
    }
    if (result == 0) return 0;
    // Here poll() itself succeeded and errno says nothing, so the code is set directly.
    if (entry.revents & POLLNVAL) {
        lastError = kWsaEnotsock;
        return -1;
    }
    // A hang-up or error counts as ready: the next call on the socket reports it, as a
    // select() on Windows reports a closed connection as readable.
    return 1;
}

bool SocketsStartup() {
    return true;
}
void SocketsCleanup() {}

Socket TcpSocket() {
    // SOCK_CLOEXEC marks the descriptor in the same step that creates it, so a program executed by
    // another thread at that moment cannot inherit it.
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (s < 0) {
        SetLastFromErrno();
        return kNoSocket;
    }
    return s;
}

bool ParseIpv4(const char* text, uint32_t* addressNetworkOrder) {
    if (text == nullptr) return false;
    in_addr address{};
    // inet_aton accepts the same forms as Winsock's inet_addr (a.b.c.d, a.b.c, a.b, a).
    if (::inet_aton(text, &address) == 0) return false;
    *addressNetworkOrder = address.s_addr;
    return true;
}

bool Connect(Socket s, uint32_t addressNetworkOrder, uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Only the port is converted; the address arrives in network order already.
    address.sin_port = htons(port);
    address.sin_addr.s_addr = addressNetworkOrder;
    int result;
    do {
        result = ::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        SetLastFromErrno();
        return false;
    }
    return true;
}

// Starts a non-blocking connect, waits for its outcome in slices, then puts the socket's flags
// back. The socket stays open on failure, and closing it is left to the caller.
bool ConnectWithin(Socket s, uint32_t addressNetworkOrder, uint16_t port, int timeoutMs,
                   bool (*cancelled)(const void* context), const void* context) {
    const int flags = ::fcntl(s, F_GETFL);
    if (flags < 0 || ::fcntl(s, F_SETFL, flags | O_NONBLOCK) < 0) {
        SetLastFromErrno();
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = addressNetworkOrder;
    bool connected = false;
    int error = 0;
    if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        connected = true;
    } else if (errno != EINPROGRESS && errno != EINTR) {
        error = WinsockCode(errno);
    } else {
        // The connect goes on in the background; it has ended when the socket is writable.
        // The wait is cut into short slices so that a cancel is seen soon.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // Stands unless another exit from the loop replaces it, so running out of time needs no
        // code of its own.
        error = kWsaEtimedout;
        for (;;) {
            // Asked before the clock is checked, so a cancel wins over a timeout that has passed
            // as well.
            if (cancelled != nullptr && cancelled(context)) {
                error = kWsaEintr;
                break;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  end - std::chrono::steady_clock::now())
                                  .count();
            // With a timeout of zero or less, a connect still in progress fails here without one
            // poll.
            if (left <= 0) break;
            pollfd ready{s, POLLOUT, 0};
            // With 50 ms left the slices are about 20, 20 and 10 ms. An interrupted slice just
            // goes round again, as the deadline is fixed.
            const int polled = ::poll(&ready, 1, static_cast<int>(left < 20 ? left : 20));
            if (polled < 0 && errno != EINTR) {
                error = WinsockCode(errno);
                break;
            }
            if (polled > 0) {
                // Writable means only that the attempt ended, well or badly. SO_ERROR holds the
                // result: 0 for connected, or an errno such as ECONNREFUSED, which becomes
                // kWsaEconnrefused.
                int outcome = 0;
                socklen_t length = sizeof outcome;
                if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &outcome, &length) != 0) outcome = errno;
                connected = outcome == 0;
                error = connected ? 0 : WinsockCode(outcome);
                break;
            }
        }
    }
    ::fcntl(s, F_SETFL, flags);
    // The error was kept in a local variable, so the fcntl call that restores the flags cannot
    // disturb it.
    if (!connected) SetLastSocketError(error);
    return connected;
}

int CloseSocket(Socket s) {
    // Not repeated on EINTR: Linux has released the descriptor by then, and a second close could
    // hit one that another thread has just been given.
    if (::close(s) < 0) {
        SetLastFromErrno();
        return -1;
    }
    return 0;
}

// Makes the number `onto` refer to the connection of `fresh`, so holders of that number keep using
// it; what `onto` referred to before is closed by dup2. On failure `fresh` stays open.
bool MoveSocketOnto(Socket fresh, Socket onto) {
    // For equal numbers dup2 would do nothing and the close below would then lose the socket.
    // These refusals record no error.
    if (fresh < 0 || onto < 0 || fresh == onto) return false;
    int result;
    do {
        result = ::dup2(fresh, onto);
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        SetLastFromErrno();
        return false;
    }
    ::close(fresh);
    return true;
}

// Ends both directions and wakes a thread blocked in Recv, but keeps the descriptor, which still
// needs CloseSocket.
void ShutdownSocket(Socket s) {
    ::shutdown(s, SHUT_RDWR);
}

int Recv(Socket s, void* buffer, int length) {
    // A negative length would turn into a huge size_t.
    if (length < 0) length = 0;
    ssize_t n;
    do {
        n = ::recv(s, buffer, static_cast<size_t>(length), 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        SetLastFromErrno();
        return -1;
    }
    // For a nonzero length, 0 means that the peer closed its side in an orderly way.
    return static_cast<int>(n);
}

// May send fewer bytes than asked; the caller continues from the returned count.
int Send(Socket s, const void* data, int length) {
    if (length < 0) length = 0;
    ssize_t n;
    do {
        n = ::send(s, data, static_cast<size_t>(length), MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        SetLastFromErrno();
        return -1;
    }
    return static_cast<int>(n);
}

int PollReadable(Socket s) {
    return PollOne(s, POLLIN, 0);
}
int PollWritable(Socket s) {
    return PollOne(s, POLLOUT, 0);
}
int PollReadableWithin(Socket s, int timeoutMs) {
    // PollOne takes a negative timeout as forever; clamping it to 0 keeps this wait bounded.
    return PollOne(s, POLLIN, timeoutMs < 0 ? 0 : timeoutMs);
}
// Successful calls do not clear the value, so it is meaningful only right after a failure, on the
// thread that had it.
int LastSocketError() {
    return lastError;
}

}  // namespace orvane::platform
