// The Win32 backend's socket handles and its one poll, shared by the library's sockets
// (sockets.cpp) and the peers' (peer/sockets.cpp). Winsock keeps each thread's last error
// itself (WSAGetLastError), so both parts leave their failures where LastSocketError finds
// them.
//
// Between the interface's int32 sockets and Winsock's SOCKET handles: Windows keeps the
// significant bits of a kernel handle in the low 32, so a SOCKET survives the round trip;
// -1 stands for INVALID_SOCKET.
#pragma once

#include "platform/win32/windows_api.h"

#include "platform/platform.h"

namespace orvane::platform::win32 {

inline SOCKET Native(Socket s) {
    return s < 0 ? INVALID_SOCKET : static_cast<SOCKET>(static_cast<uint32_t>(s));
}

inline Socket FromNative(SOCKET s) {
    return s == INVALID_SOCKET ? kNoSocket : static_cast<Socket>(static_cast<uint32_t>(s));
}

// One WSAPoll on one socket: 1 ready, 0 not ready, -1 failed (with the Winsock error set;
// an invalid or closed socket reports "not a socket"). Unlike select, WSAPoll takes any
// SOCKET value and any number of sockets in the process.
int PollOne(Socket s, short events, int timeoutMs);

}  // namespace orvane::platform::win32
