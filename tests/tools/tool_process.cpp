#include "tool_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "support/test_support.h"

extern char** environ;

namespace orvane::test {

std::string ToolPath() {
    return ORVANE_BINARY_DIR "/tools/orvane-log";
}

ToolProcess::ToolProcess(const std::vector<std::string>& args, bool terminal, int columns,
                         const std::string& program) {
    static std::atomic<int> serial{0};
    std::string folder = MakeTempFolder("process-" + std::to_string(serial++));
    outPath_ = folder + "/stdout.txt";
    errPath_ = folder + "/stderr.txt";

    std::vector<std::string> all = {program.empty() ? ToolPath() : program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string terminalName;
    if (terminal) {
        terminal_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (terminal_ >= 0 && grantpt(terminal_) == 0 && unlockpt(terminal_) == 0) {
            terminalName = ptsname(terminal_);
            if (columns > 0) {
                winsize size{};
                size.ws_row = 24;
                size.ws_col = static_cast<unsigned short>(columns);
                ioctl(terminal_, TIOCSWINSZ, &size);
            }
            fcntl(terminal_, F_SETFL, fcntl(terminal_, F_GETFL) | O_NONBLOCK);
        }
        posix_spawn_file_actions_addopen(&actions, 1, terminalName.c_str(), O_RDWR | O_NOCTTY, 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, outPath_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
}

ToolProcess::~ToolProcess() {
    if (pid_ > 0 && !ended_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (terminal_ >= 0) close(terminal_);
}

void ToolProcess::Signal(int signal) {
    if (pid_ > 0 && !ended_) kill(pid_, signal);
}

void ToolProcess::DrainTerminal() {
    if (terminal_ < 0) return;
    char buffer[4096];
    ssize_t got;
    while ((got = read(terminal_, buffer, sizeof buffer)) > 0) terminalOutput_.append(buffer, got);
}

bool ToolProcess::Wait(int timeoutMs) {
    if (pid_ <= 0) return false;
    if (!ended_) {
        ended_ = WaitFor(
            [&] {
                DrainTerminal();  // a full terminal buffer would stop the process
                int status = 0;
                pid_t done = waitpid(pid_, &status, WNOHANG);
                if (done != pid_) return false;
                exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return true;
            },
            timeoutMs);
    }
    DrainTerminal();
    return ended_;
}

std::string ToolProcess::Stdout() {
    if (terminal_ >= 0) {
        DrainTerminal();
        return terminalOutput_;
    }
    return ReadFile(outPath_);
}

std::string ToolProcess::Stderr() const {
    return ReadFile(errPath_);
}

ToolResult RunTool(const std::vector<std::string>& args, int timeoutMs) {
    return RunProgram("", args, timeoutMs);
}

ToolResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                      int timeoutMs) {
    ToolProcess process(args, false, 0, program);
    ToolResult result;
    if (process.Wait(timeoutMs)) result.exitCode = process.exitCode();
    result.out = process.Stdout();
    result.err = process.Stderr();
    return result;
}

}  // namespace orvane::test
