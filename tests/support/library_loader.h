// Loading a shared library at run time, for the load probe: the one place that differs
// between dlopen and LoadLibrary. One file per platform implements it (posix/, win32/).
#pragma once

#include <string>

namespace orvane::test {

// The loaded library, or nullptr (LoadError() then says why).
void* LoadSharedLibrary(const char* path);
// The address of an exported name, or nullptr.
void* FindExport(void* library, const char* name);
// Unloads: the library's unload steps run now.
void UnloadSharedLibrary(void* library);
std::string LoadError();

}  // namespace orvane::test
