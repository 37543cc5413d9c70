// The connect time limit: an opt-in for the whole process under which every connect the
// library opens (AddCmdClient, AddDataClient, the identity query's connection, OpenTcp)
// gives up after a set time, and can be cancelled. Off (0) by default: a connect then
// waits as long as the system lets it, and cannot be cut short.
#pragma once

#include <cstdint>

namespace orvane {

// The longest limit accepted: an hour.
constexpr int32_t kMaxConnectTimeoutMs = 3600000;

// The limit in force, in milliseconds; 0 is the system's own.
int32_t ConnectTimeoutMs();

// Sets the limit; false (and nothing changed) outside 0..kMaxConnectTimeoutMs.
bool SetConnectTimeoutMs(int32_t milliseconds);

// At load: back to the system's own limit.
void ResetConnectTimeout();

// The cancel count: CancelConnect raises it, and a connect gives up when it has changed
// since the connect began.
uint32_t ConnectCancels();
void CancelConnects();

// OpenTcp with a limit of the caller's: `timeoutMs` 0 is the system's own, less than 0 the
// limit in force (ConnectTimeoutMs). Every connection the library opens goes through it.
int32_t OpenTcpWithin(const char* address, int32_t port, int32_t timeoutMs);

}  // namespace orvane
