// Process attach and detach of the library, called by the platform's entry point.
#pragma once

namespace orvane {

// Makes the global lists (if not made yet), logs and starts the socket subsystem.
// Returns false when sockets cannot be started; the detach steps have then run already.
bool OnProcessAttach();

// Logs, empties dataList (stopping and joining every acquisition) and then cmdList,
// stops the socket subsystem and logs again.
void OnProcessDetach();

}  // namespace orvane
