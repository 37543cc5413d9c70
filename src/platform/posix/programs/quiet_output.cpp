// Standard output sent to /dev/null for a while: the descriptor kept aside and put back.
#include <fcntl.h>
#include <unistd.h>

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
    keptOutput = ::dup(STDOUT_FILENO);
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (keptOutput >= 0 && nowhere >= 0) ::dup2(nowhere, STDOUT_FILENO);
    if (nowhere >= 0) ::close(nowhere);
}

QuietStandardOutput::~QuietStandardOutput() {
    std::lock_guard<std::mutex> lock(quietLock);
    if (--quietScopes > 0) return;
    std::fflush(stdout);
    if (keptOutput >= 0) {
        ::dup2(keptOutput, STDOUT_FILENO);
        ::close(keptOutput);
    }
    keptOutput = -1;
}

}  // namespace orvane::platform
