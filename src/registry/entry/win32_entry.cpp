// The library's load and unload on Windows: the DLL entry point. CMake compiles one entry
// file per platform into the shared library; this is the Windows one. Process attach and
// detach run the library's load and unload steps; thread attach and detach do nothing.
//
// A detach through FreeLibrary holds the loader lock while the library joins its running
// acquisitions: the platform's threads end by setting an event, which needs no lock. A
// detach at the end of the process (reserved != null) comes after the system has ended
// every other thread: the lists are still emptied, but no join waits.
#include <windows.h>

#include "platform/platform.h"
#include "registry/library.h"

namespace {

// A failed attach has run the detach steps already; the system's detach that follows it
// must not run them again.
bool attached = false;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            attached = orvane::OnProcessAttach();
            return attached ? TRUE : FALSE;
        case DLL_PROCESS_DETACH:
            if (!attached) return TRUE;
            attached = false;
            if (reserved != nullptr) orvane::platform::MarkProcessEnding();
            orvane::OnProcessDetach();
            return TRUE;
        default:
            return TRUE;
    }
}
