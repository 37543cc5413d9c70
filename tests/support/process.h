// Child processes for the tests that run a program of the build (the load probe, the C
// host, orvane-sim, orvane-log, orvane-bench) as a person or a script would. One file per
// platform implements it (posix/, win32/), chosen by CMake.
#pragma once

#include <string>
#include <vector>

namespace orvane::test {

class ChildProcess {
public:
    // Starts `program` with `arguments`. Standard input reads nothing; standard output and
    // standard error go to the files named (created or emptied; an empty name: the test's
    // own stream; one name for both: one file, written in the order of the writes). With
    // `terminal` (POSIX only) standard output is a pseudo-terminal (of `columns` width when
    // not 0) whose output TerminalOutput() returns.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& outPath, const std::string& errPath, bool terminal = false,
                 int columns = 0);
    // Kills a process that is still running (a failed test) and reaps it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const;
    // The process's id, for what the system tells about it (0 when it did not start).
    long ProcessId() const;
    // Whether `terminal` gives the program a terminal here (not in the Windows support,
    // which has no pseudo console).
    static bool TerminalSupported();
    // What the user's Ctrl-C does (SIGINT; on Windows a console break event).
    void Interrupt();
    // Sends the signal (POSIX); on Windows SIGINT, SIGTERM and kHangUpSignal send the
    // console break event and any other signal kills.
    void Signal(int signal);
    // What a service manager's stop does (SIGTERM; on Windows the same break event).
    void Terminate();
    void Kill();
    // Waits up to timeoutMs for the end; true when it ended. Then exitCode() is its exit
    // status, or 128 + the signal that ended it.
    bool Wait(int timeoutMs);
    int exitCode() const { return exitCode_; }
    // The terminal's output so far (with `terminal`).
    std::string TerminalOutput();

private:
    struct Native;
    Native* native_;
    int exitCode_ = -1;
    bool ended_ = false;
};

// The signal of a closed terminal: SIGHUP on POSIX; on Windows, which has none, a number
// that Signal takes for the console break event.
extern const int kHangUpSignal;

// Sets (or with null removes) a variable of this process's environment, which the
// children started afterwards inherit.
void SetChildEnvironment(const char* name, const char* value);

// Runs `program` with `arguments` to its end (at most timeoutMs), output and errors into
// the files named; its exit status, or -1 when it could not start or did not end.
int RunChild(const std::string& program, const std::vector<std::string>& arguments,
             const std::string& outPath = "", const std::string& errPath = "",
             int timeoutMs = 120000);

}  // namespace orvane::test
