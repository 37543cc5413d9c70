// Load and unload of the library: the two global connection lists and the socket
// subsystem.
#include "frame/library.h"

#include <new>

#include "OrvaneLogger/frame.hpp"
#include "frame/log.h"
#include "frame/poll_wait.h"
#include "platform/platform.h"

SocketList<OrvaneLogger>* dataList = nullptr;
SocketList<OrvaneCmd>* cmdList = nullptr;
int32_t nLinkedList = 0;

namespace orvane {

bool OnProcessAttach() {
    // The lists are made once per load and never freed: unloading only empties them.
    if (dataList == nullptr) dataList = new (std::nothrow) SocketList<OrvaneLogger>();
    if (cmdList == nullptr) cmdList = new (std::nothrow) SocketList<OrvaneCmd>();
    LogLine("OrvaneLogger DLL Main", "WSAStartup");
    // Without its lists the library cannot find any connection: the load fails.
    if (dataList == nullptr || cmdList == nullptr || !platform::SocketsStartup()) {
        OnProcessDetach();
        return false;
    }
    LoadDataPollWait();  // no setting survives from one load to the next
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
