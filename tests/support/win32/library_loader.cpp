/*
 * Maps the loader calls to the Windows API, carrying the HMODULE as a void pointer.
 */
#include <windows.h>

#include "support/library_loader.h"

namespace orvane::test {

void* LoadSharedLibrary(const char* path) {
    return reinterpret_cast<void*>(LoadLibraryA(path));
}

void* FindExport(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void UnloadSharedLibrary(void* library) {
    FreeLibrary(static_cast<HMODULE>(library));
}

std::string LoadError() {
    // GetLastError holds the thread's latest error, so LoadError must come right after the call
    // that failed.
    return "LoadLibrary failed with error " + std::to_string(GetLastError());
}

}  // namespace orvane::test
