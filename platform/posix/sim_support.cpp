// Socket operations that only peers need (the simulated module), not the library.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "platform/platform.h"

namespace orvane::platform {

// Returns the number of bytes sent, which can be fewer than length. 0 means that the socket took
// nothing in time or that there was nothing to send, and -1 means failure.
int SendWithin(Socket s, const void* data, int length, int timeoutMs) {
    if (s < 0) return -1;
    if (length <= 0) return 0;
    pollfd entry{};
    entry.fd = s;
    entry.events = POLLOUT;
    int ready;
    do {
        ready = ::poll(&entry, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0 || (entry.revents & POLLNVAL)) return -1;
    if (ready == 0) return 0;
    ssize_t sent;
    do {
        // MSG_DONTWAIT keeps a large send from blocking after the timed wait, and MSG_NOSIGNAL
        // makes a closed peer an error instead of a SIGPIPE.
        sent = ::send(s, data, static_cast<size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
    return static_cast<int>(sent);
}

void SetMaxSegmentSize(Socket s, int bytes) {
    ::setsockopt(s, IPPROTO_TCP, TCP_MAXSEG, &bytes, sizeof bytes);
}

}  // namespace orvane::platform
