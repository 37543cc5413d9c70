// Load and unload of the library.
#include "frame/library.h"

#include "OrvaneLogger/frame.hpp"
#include "frame/log.h"
#include "platform/platform.h"

int32_t nLinkedList = 0;

namespace orvane {

bool OnProcessAttach() {
    LogLine("OrvaneLogger DLL Main", "WSAStartup");
    if (!platform::SocketsStartup()) {
        OnProcessDetach();
        return false;
    }
    return true;
}

void OnProcessDetach() {
    LogLine("OrvaneLogger DLL Main", "WSACleanup");
    platform::SocketsCleanup();
    LogLine("dll Main ", "ClearAll");
}

}  // namespace orvane
