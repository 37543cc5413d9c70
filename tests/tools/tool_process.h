// Runs orvane-log as a process of its own, as a person or a script would, with its output
// in files (or on a pseudo-terminal) that the test reads while it runs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/programs.h"

namespace orvane::test {

// The path of the built orvane-log.
std::string ToolPath();

class ToolProcess {
public:
    // Starts orvane-log with the arguments. With `terminal` its standard output is a
    // pseudo-terminal (of `columns` width when not 0), else a file. `program` replaces
    // orvane-log when given.
    explicit ToolProcess(const std::vector<std::string>& args, bool terminal = false,
                         int columns = 0, const std::string& program = "");
    // Kills a process that is still running (a failed test) and reaps it.
    ~ToolProcess();
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    bool started() const { return child_->started(); }
    long ProcessId() const { return child_->ProcessId(); }
    // Sends the signal, as ChildProcess::Signal does on each platform.
    void Signal(int signal);
    // Ends it at once, as SIGKILL or a power cut does: it writes nothing more.
    void Kill();
    // Waits up to timeoutMs for the end; true when it ended. Then exitCode() is its exit
    // status, or 128 + the signal that ended it.
    bool Wait(int timeoutMs = 120000);
    int exitCode() const { return child_->exitCode(); }
    // What it wrote so far.
    std::string Stdout();
    std::string Stderr() const;

private:
    std::string outPath_, errPath_;
    bool terminal_ = false;
    std::unique_ptr<platform::ChildProcess> child_;
};

struct ToolResult {
    int exitCode = -1;
    std::string out, err;
};

// Runs orvane-log to its end (at most timeoutMs).
ToolResult RunTool(const std::vector<std::string>& args, int timeoutMs = 120000);

// Runs another program of the build (a path below the build folder) to its end.
ToolResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                      int timeoutMs = 120000);

}  // namespace orvane::test
