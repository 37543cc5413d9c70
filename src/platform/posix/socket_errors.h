// The POSIX backend's socket error record and its one poll loop, shared by the library's
// sockets (sockets.cpp) and the peers' (peer/sockets.cpp), so that every socket call of
// either interface leaves its failure where LastSocketError finds it.
#pragma once

#include "platform/platform.h"

namespace orvane::platform {

// Sets this thread's last socket error to a Winsock code.
void SetLastSocketError(int winsockCode);
// Sets this thread's last socket error from errno, mapped to its Winsock code.
void SetLastFromErrno();

// Polls one socket for `events` (poll() flags) for up to timeoutMs (0: no wait; negative:
// forever). 1 ready (a hang-up or error counts as ready: the next call reports it), 0 not
// ready, -1 the poll failed, with the error recorded.
int PollOne(Socket s, short events, int timeoutMs);

}  // namespace orvane::platform
