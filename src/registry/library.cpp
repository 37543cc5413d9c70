// Load and unload of the library: the two global connection lists and the socket
// subsystem.
#include "registry/library.h"

#include <new>

#include "OrvaneLogger/SocketList.hpp"
#include "OrvaneLogger/frame.hpp"
#include "frame/connect_timeout.h"
#include "frame/log.h"
#include "frame/poll_wait.h"
#include "platform/platform.h"

namespace {

// The two list objects are made once per load and never destroyed (nothing registers their
// destruction; unloading only empties them). They live in the library's own static storage
// rather than on the heap: that storage goes away with the library's mapping when it is
// unloaded, so a host that unloads and loads the library again loses no memory.
alignas(SocketList<OrvaneLogger>) unsigned char dataListStorage[sizeof(SocketList<OrvaneLogger>)];
alignas(SocketList<OrvaneCmd>) unsigned char cmdListStorage[sizeof(SocketList<OrvaneCmd>)];

}  // namespace

namespace orvane {

bool OnProcessAttach() {
    if (dataList == nullptr) dataList = new (dataListStorage) SocketList<OrvaneLogger>();
    if (cmdList == nullptr) cmdList = new (cmdListStorage) SocketList<OrvaneCmd>();
    LogLine("OrvaneLogger DLL Main", "WSAStartup");
    if (!platform::SocketsStartup()) {
        OnProcessDetach();
        return false;
    }
    // No setting survives from one load to the next.
    LoadDataPollWait();
    ResetConnectTimeout();
    return true;
}

void OnProcessDetach() {
    LogLine("OrvaneLogger DLL Main", "WSACleanup");
    // Data entries first: each one stops and joins its acquisition thread before its
    // socket is closed and its node freed. Every socket is closed before sockets stop.
    if (dataList != nullptr) dataList->clearAll();
    if (cmdList != nullptr) cmdList->clearAll();
    platform::SocketsCleanup();
    LogLine("dll Main ", "ClearAll");
}

}  // namespace orvane
