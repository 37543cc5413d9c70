// A disk that stalls, for the tests: the preloaded stall library holds every open, write,
// flush and close of a file under `folder` while the stall lasts (a flag file beside the
// folder exists). The library under test is not told; it meets the stall as it would meet
// a slow disk.
#pragma once

#include <dlfcn.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace orvane::test {

class DiskStall {
public:
    // Aims the stall library at `folder`; must come before the acquisition's threads start.
    explicit DiskStall(const std::string& folder) : flag_(folder + ".stalled") {
        setenv("ORVANE_STALL_FOLDER", folder.c_str(), 1);
        setenv("ORVANE_STALL_FLAG", flag_.c_str(), 1);
    }
    ~DiskStall() { End(); }
    DiskStall(const DiskStall&) = delete;
    DiskStall& operator=(const DiskStall&) = delete;

    // Whether the stall library is preloaded into this process at all.
    static bool Available() { return dlsym(RTLD_DEFAULT, "orvane_stall_shim_loaded") != nullptr; }

    void Begin() { std::ofstream(flag_) << "stalled\n"; }
    void End() { std::remove(flag_.c_str()); }

private:
    std::string flag_;
};

}  // namespace orvane::test
