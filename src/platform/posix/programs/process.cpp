// Process-wide services: interruption by the user, terminals, environment.
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/programs.h"

namespace orvane::platform {

namespace {

std::atomic<void (*)()> interruptHandler{nullptr};

void OnSignal(int) {
    void (*handler)() = interruptHandler.load();
    if (handler != nullptr) handler();
}

// The signals of a user or a service manager: taken by one thread of their own, so that
// they never cut short a wait of another thread (the library's socket polls report an
// interrupted poll as a failed one).
void TakeUserSignals() {
    static std::once_flag started;
    std::call_once(started, [] {
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGINT);
        sigaddset(&signals, SIGTERM);
        sigaddset(&signals, SIGHUP);
        // Blocked in this thread, and so in every thread started from here on; the process
        // starts its other threads after this.
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);
        // The taker runs for the rest of the process and touches only the handler.
        std::thread([signals] {
            while (true) {
                int signal = 0;
                if (sigwait(&signals, &signal) == 0) OnSignal(signal);
            }
        }).detach();
    });
}

}  // namespace

void OnInterrupt(void (*handler)()) {
    interruptHandler.store(handler);
    TakeUserSignals();
    // Output into a pipe whose reader has gone ("| head"): the sends of sockets never raise
    // it, so it comes from the process's own output, in the thread that wrote, and ends the
    // work like a closed terminal does instead of killing the process with its files open.
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &action, nullptr);
}

int ReadStandardInput(char* buffer, int size, int timeoutMs) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int ready = ::poll(&input, 1, timeoutMs);
    if (ready == 0) return 0;
    if (ready < 0) return errno == EINTR ? 0 : -1;
    const ssize_t got = ::read(STDIN_FILENO, buffer, static_cast<size_t>(size));
    if (got < 0) return errno == EINTR || errno == EAGAIN ? 0 : -1;
    return got == 0 ? -1 : static_cast<int>(got);
}

bool IsTerminal(FILE* stream) {
    return stream != nullptr && ::isatty(fileno(stream)) == 1;
}

void SetBinaryStream(FILE*) {}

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
