// Child processes on POSIX: posix_spawn, signals and waitpid.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/programs.h"

// Starts a program with its streams sent to files or a pseudo-terminal, then lets the caller
// signal it, read its terminal output and wait for its end. The constructor lists the child's
// redirections as file actions, spawns it and leaves the pid in Native, where a pid of -1 marks a
// failed start that the other methods check for. Wait is the one place that reaps the child during
// normal use and sets ended_, and the signalling methods test that flag. The destructor kills and
// reaps a child that Wait has not seen end.
extern char** environ;

namespace orvane::platform {

const int kHangUpSignal = SIGHUP;

struct ChildProcess::Native {
    pid_t pid = -1;
    int terminal = -1;  // master side of the pseudo-terminal
    // Everything read from the terminal since the start; it only grows.
    std::string terminalOutput;
};

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& outPath, const std::string& errPath, bool terminal,
                           int columns)
    : native_(new Native) {
    std::vector<std::string> all = {program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers refer into the strings of `all`, so `all` must be complete before this loop and
    // stay unchanged until the spawn.
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (terminal) {
        std::string terminalName;
        native_->terminal = posix_openpt(O_RDWR | O_NOCTTY);
        if (native_->terminal >= 0 && grantpt(native_->terminal) == 0 &&
            unlockpt(native_->terminal) == 0) {
            terminalName = ptsname(native_->terminal);
            if (columns > 0) {
                winsize size{};
                size.ws_row = 24;
                size.ws_col = static_cast<unsigned short>(columns);
                ioctl(native_->terminal, TIOCSWINSZ, &size);
            }
            // Non-blocking, so that the read loop in TerminalOutput ends once the buffer is empty
            // instead of holding up Wait.
            fcntl(native_->terminal, F_SETFL, fcntl(native_->terminal, F_GETFL) | O_NONBLOCK);
        }
        posix_spawn_file_actions_addopen(&actions, 1, terminalName.c_str(), O_RDWR | O_NOCTTY, 0);
        // Standard error on the same terminal, as in an interactive shell.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    } else if (!outPath.empty()) {
        // The child runs the file actions in the order they are added, so descriptor 1 must be
        // opened before it is duplicated to 2. With an empty path the child keeps this process's
        // standard output.
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    }
    if (terminal) {
        // Set above.
    } else if (!errPath.empty() && errPath == outPath) {
        posix_spawn_file_actions_adddup2(&actions, 1, 2);  // one file, one position
    } else if (!errPath.empty()) {
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    }
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The program starts with no signal blocked, whatever this process blocks (the tool
    // blocks the user's signals in every thread and takes them in one thread of its own).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    // posix_spawn does no PATH search, so `program` has to be a path. It returns an error number
    // instead of setting errno.
    if (posix_spawn(&native_->pid, argv[0], &actions, &attributes, argv.data(), environ) != 0) {
        native_->pid = -1;
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
    // After Wait has reaped the child its pid may belong to another process, so nothing is
    // signalled once ended_ is set. The waitpid here blocks until the killed child is gone and
    // leaves no zombie.
    if (native_->pid > 0 && !ended_) {
        kill(native_->pid, SIGKILL);
        waitpid(native_->pid, nullptr, 0);
    }
    if (native_->terminal >= 0) close(native_->terminal);
    delete native_;
}

bool ChildProcess::TerminalSupported() {
    return true;
}

long ChildProcess::ProcessId() const {
    return native_->pid > 0 ? static_cast<long>(native_->pid) : 0;
}

// Stays true after the child has ended, since the pid is kept.
bool ChildProcess::started() const {
    return native_->pid > 0;
}

void ChildProcess::Interrupt() {
    if (native_->pid > 0 && !ended_) kill(native_->pid, SIGINT);
}

void ChildProcess::Terminate() {
    if (native_->pid > 0 && !ended_) kill(native_->pid, SIGTERM);
}

void ChildProcess::Signal(int signal) {
    if (native_->pid > 0 && !ended_) kill(native_->pid, signal);
}

void ChildProcess::Kill() {
    if (native_->pid > 0 && !ended_) kill(native_->pid, SIGKILL);
}

// Drains what the terminal holds now and returns the whole output so far, not just the new part.
std::string ChildProcess::TerminalOutput() {
    if (native_->terminal >= 0) {
        char buffer[4096];
        ssize_t got;
        while ((got = read(native_->terminal, buffer, sizeof buffer)) > 0) {
            native_->terminalOutput.append(buffer, static_cast<size_t>(got));
        }
    }
    return native_->terminalOutput;
}

// A negative timeout waits without limit and 0 checks once. False means still running or never
// started; a call after the end returns true at once.
bool ChildProcess::Wait(int timeoutMs) {
    if (native_->pid <= 0) return false;
    if (!ended_) {
        // Polled every millisecond, reading the terminal on the way: a full terminal
        // buffer would stop the process.
        const uint32_t start = TickCountMs();
        while (true) {
            TerminalOutput();
            int status = 0;
            if (waitpid(native_->pid, &status, WNOHANG) == native_->pid) {
                // A child ended by a signal gets the shell's code: SIGKILL, number 9, gives 128 +
                // 9 = 137.
                exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                ended_ = true;
                break;
            }
            // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to
            // 0x10 is 32 ms.
            if (timeoutMs >= 0 && TickCountMs() - start >= static_cast<uint32_t>(timeoutMs)) break;
            SleepMs(1);
        }
    }
    // Picks up what the child wrote between the last read and its exit.
    TerminalOutput();
    return ended_;
}

}  // namespace orvane::platform
