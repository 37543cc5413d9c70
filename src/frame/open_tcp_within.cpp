// Opening a TCP connection within a limit: the one connect that every connection of the
// library goes through (OpenTcp, the adds, the identity query, a command connection's
// reopen).
#include <cstdio>

#include "OrvaneLogger/orvane.h"
#include "frame/connect_timeout.h"
#include "frame/last_error.h"
#include "platform/platform.h"

namespace platform = orvane::platform;

namespace {

// Whether CancelConnect was called since the connect began (`start` holds the cancel count
// of then).
bool CancelledSince(const void* start) {
    return orvane::ConnectCancels() != *static_cast<const uint32_t*>(start);
}

// The reason a connect failed, as the calling thread's last failure.
void RecordConnectFailure(const char* address, uint16_t port, int error, int32_t timeoutMs) {
    if (error == platform::kWsaEtimedout && timeoutMs > 0) {
        orvane::RecordFailure(ORVANE_ERROR_TIMEOUT,
                              "connect to %s:%u: no connection within %ld ms (%d)", address,
                              static_cast<unsigned>(port), static_cast<long>(timeoutMs), error);
    } else if (error == platform::kWsaEintr && timeoutMs > 0) {
        orvane::RecordFailure(ORVANE_ERROR_CANCELLED, "connect to %s:%u: cancelled (%d)", address,
                              static_cast<unsigned>(port), error);
    } else {
        orvane::RecordFailure(
            error == platform::kWsaEtimedout ? ORVANE_ERROR_TIMEOUT : ORVANE_ERROR_CONNECT,
            "connect to %s:%u: %s (%d)", address, static_cast<unsigned>(port),
            orvane::SocketErrorText(error), error);
    }
}

}  // namespace

namespace orvane {

int32_t OpenTcpWithin(const char* address, int32_t port, int32_t timeoutMs) {
    // A cancel counts from here on: one made before the call does not stop it.
    const uint32_t cancelsAtStart = ConnectCancels();
    // A port outside what a socket address holds would be cut to its low 16 bits and
    // connect somewhere else: refused.
    if (port < ORVANE_PORT_MIN || port > ORVANE_PORT_MAX) {
        RecordFailure(ORVANE_ERROR_ARGUMENT, "connect to %.64s: port %ld is outside %d to %d",
                      address != nullptr ? address : "", static_cast<long>(port), ORVANE_PORT_MIN,
                      ORVANE_PORT_MAX);
        return -1;
    }
    const uint16_t port16 = static_cast<uint16_t>(port);
    const platform::Socket s = platform::TcpSocket();
    if (s < 0) {
        const int error = platform::LastSocketError();
        std::printf("tcp connect port %d failed \n", port);
        RecordFailure(ORVANE_ERROR_RESOURCE, "connect to %s:%u: no socket: %s (%d)",
                      address != nullptr ? address : "", static_cast<unsigned>(port16),
                      SocketErrorText(error), error);
        return -1;
    }
    // Text that is not a dotted address (a host name, for one) is never looked up: it
    // cannot be connected to.
    uint32_t binary = 0;
    if (!platform::ParseIpv4(address, &binary)) {
        platform::CloseSocket(s);
        RecordFailure(ORVANE_ERROR_ARGUMENT,
                      "connect to \"%.64s\": not a dotted IPv4 address (host names are "
                      "not looked up)",
                      address != nullptr ? address : "");
        return -1;
    }
    if (timeoutMs < 0) timeoutMs = ConnectTimeoutMs();
    const bool connected = timeoutMs > 0 ? platform::ConnectWithin(s, binary, port16, timeoutMs,
                                                                   CancelledSince, &cancelsAtStart)
                                         : platform::Connect(s, binary, port16);
    if (!connected) {
        const int error = platform::LastSocketError();
        platform::CloseSocket(s);
        RecordConnectFailure(address, port16, error, timeoutMs);
        return -1;
    }
    return s;
}

}  // namespace orvane
