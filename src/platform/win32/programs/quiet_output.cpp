// Standard output sent to NUL for a while: the C runtime's descriptor kept aside and put back.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <mutex>

#include "platform/programs.h"

namespace orvane::platform {

namespace {

std::mutex quietLock;
int quietScopes = 0;
int keptOutput = -1;

}  // namespace

QuietStandardOutput::QuietStandardOutput() {
    std::lock_guard<std::mutex> lock(quietLock);
    if (quietScopes++ > 0) return;
    std::fflush(stdout);
    keptOutput = _dup(_fileno(stdout));
    const int nowhere = _open("NUL", _O_WRONLY);
    if (keptOutput >= 0 && nowhere >= 0) _dup2(nowhere, _fileno(stdout));
    if (nowhere >= 0) _close(nowhere);
}

QuietStandardOutput::~QuietStandardOutput() {
    std::lock_guard<std::mutex> lock(quietLock);
    if (--quietScopes > 0) return;
    std::fflush(stdout);
    if (keptOutput >= 0) {
        _dup2(keptOutput, _fileno(stdout));
        _close(keptOutput);
    }
    keptOutput = -1;
}

}  // namespace orvane::platform
