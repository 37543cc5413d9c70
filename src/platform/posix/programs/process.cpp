// Process-wide services: interruption by the user, terminals, environment.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "platform/programs.h"

namespace orvane::platform {

namespace {

std::atomic<void (*)()> interruptHandler{nullptr};

void OnSignal(int) {
    void (*handler)() = interruptHandler.load();
    if (handler != nullptr) handler();
}

}  // namespace

void OnInterrupt(void (*handler)()) {
    interruptHandler.store(handler);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked wait returns and sees the flag
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    // Output into a pipe whose reader has gone ("| head"): the sends of sockets never raise
    // it, so it comes from the process's own output, and ends the work like a closed
    // terminal does instead of killing the process with its files open.
    sigaction(SIGPIPE, &action, nullptr);
}

bool IsTerminal(FILE* stream) {
    return stream != nullptr && ::isatty(fileno(stream)) == 1;
}

std::string GetEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

void SetEnvironment(const char* name, const char* value) {
    if (value == nullptr)
        ::unsetenv(name);
    else
        ::setenv(name, value, 1);
}

uint32_t ProcessId() {
    return static_cast<uint32_t>(::getpid());
}

}  // namespace orvane::platform
