// Process-wide services: interruption by the user, terminals, environment.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <cstdlib>
#include <vector>

#include "platform/peer.h"

extern char** environ;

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

bool IsTerminal(FILE* stream) {
    return stream != nullptr && ::isatty(fileno(stream)) == 1;
}

std::string GetEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

void SetEnvironment(const char* name, const char* value) {
    ::setenv(name, value, 1);
}

uint32_t ProcessId() {
    return static_cast<uint32_t>(::getpid());
}

bool StartBackgroundProcess(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& outputPath) {
    std::vector<std::string> all = {program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all) argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    // The program starts with no signal blocked, whatever this process blocks (OnInterrupt
    // blocks the user's signals in every thread).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    const bool started =
        posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ) == 0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // An ended child is reaped by nobody until this process ends; the benchmarks start
    // only a few.
    return started;
}

}  // namespace orvane::platform
