// The library's load and unload on POSIX: a static object whose construction is the
// process attach and whose destruction (at dlclose or process exit) is the process detach.
// CMake compiles one entry file per platform into the shared library; this is the POSIX one.
#include "registry/library.h"

namespace {

class LibraryLifetime {
public:
    LibraryLifetime() { attached_ = orvane::OnProcessAttach(); }
    ~LibraryLifetime() {
        // A failed attach has already run the detach steps.
        if (attached_) orvane::OnProcessDetach();
    }

private:
    bool attached_ = false;
};

LibraryLifetime lifetime;

}  // namespace
