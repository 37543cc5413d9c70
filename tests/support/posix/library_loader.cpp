/*
 * Maps the loader calls to the dlopen family.
 */
#include <dlfcn.h>

#include "support/library_loader.h"

namespace orvane::test {

void* LoadSharedLibrary(const char* path) {
    // RTLD_NOW resolves undefined functions here, so a missing one fails the load and not a later
    // call.
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

void* FindExport(void* library, const char* name) {
    return dlsym(library, name);
}

void UnloadSharedLibrary(void* library) {
    dlclose(library);
}

std::string LoadError() {
    const char* error = dlerror();
    return error != nullptr ? error : "";
}

}  // namespace orvane::test
