// The system's text for the socket errors that the library reports with Winsock's numbers:
// the number back to its errno, then the C library's text for that.
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/programs.h"

namespace orvane::platform {

namespace {

struct Native {
    int winsock;
    int error;
};

// Winsock's number of each errno that the backend reports as one (the first of two errnos
// that share a number is the one its text describes best).
const Native kNatives[] = {
    {kWsaEintr, EINTR},
    {kWsaEbadf, EBADF},
    {kWsaEfault, EFAULT},
    {kWsaEinval, EINVAL},
    {10024, EMFILE},
    {kWsaEwouldblock, EWOULDBLOCK},
    {kWsaEinprogress, EINPROGRESS},
    {10037, EALREADY},
    {kWsaEnotsock, ENOTSOCK},
    {10040, EMSGSIZE},
    {10043, EPROTONOSUPPORT},
    {10045, EOPNOTSUPP},
    {10047, EAFNOSUPPORT},
    {10048, EADDRINUSE},
    {10049, EADDRNOTAVAIL},
    {kWsaEnetdown, ENETDOWN},
    {10051, ENETUNREACH},
    {kWsaEconnaborted, ECONNABORTED},
    {kWsaEconnreset, ECONNRESET},
    {10055, ENOBUFS},
    {10056, EISCONN},
    {kWsaEnotconn, ENOTCONN},
    {kWsaEtimedout, ETIMEDOUT},
    {kWsaEconnrefused, ECONNREFUSED},
    {kWsaEhostunreach, EHOSTUNREACH},
};

// The text of either strerror_r: GNU's returns it, POSIX's fills the buffer.
[[maybe_unused]] std::string Text(const char* result, const char*) {
    return result != nullptr ? result : "";
}
[[maybe_unused]] std::string Text(int result, const char* buffer) {
    return result == 0 ? buffer : "";
}

}  // namespace

std::string SocketErrorText(int winsockCode) {
    for (const Native& native : kNatives) {
        if (native.winsock != winsockCode) continue;
        char text[256] = "";
        // The GNU strerror_r returns its text, which need not be in `text`; the POSIX one
        // fills `text`. Both are taken through the overload's own result.
        const auto result = ::strerror_r(native.error, text, sizeof text);
        return Text(result, text);
    }
    return "";
}

}  // namespace orvane::platform
