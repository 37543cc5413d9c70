#include "tool_process.h"

#include <atomic>

#include "support/test_support.h"

namespace orvane::test {

std::string ToolPath() {
    return ORVANE_TOOL_PROGRAM;
}

namespace {

// The tool keeps a service's token below the user's state folder: for the tests, one below
// the test's own root, never the home of whoever runs them. A test that names one of its
// own there keeps it.
void KeepStateInTheTestsRoot() {
    const std::string state = platform::GetEnvironment("XDG_STATE_HOME");
    if (!state.empty() && state.rfind(DriveRoot(), 0) == 0) return;
    platform::SetEnvironment("XDG_STATE_HOME", MakeTempFolder("state-home").c_str());
    platform::SetEnvironment("STATE_DIRECTORY", nullptr);
}

}  // namespace

ToolProcess::ToolProcess(const std::vector<std::string>& args, bool terminal, int columns,
                         const std::string& program) {
    KeepStateInTheTestsRoot();
    static std::atomic<int> serial{0};
    std::string folder = MakeTempFolder("process-" + std::to_string(serial++));
    outPath_ = folder + "/stdout.txt";
    errPath_ = folder + "/stderr.txt";
    terminal_ = terminal;
    child_ = std::make_unique<platform::ChildProcess>(program.empty() ? ToolPath() : program, args,
                                                      outPath_, errPath_, terminal, columns);
}

ToolProcess::~ToolProcess() = default;

void ToolProcess::Kill() {
    child_->Kill();
}

void ToolProcess::Signal(int signal) {
    child_->Signal(signal);
}

bool ToolProcess::Wait(int timeoutMs) {
    return child_->Wait(timeoutMs);
}

std::string ToolProcess::Stdout() {
    return terminal_ ? child_->TerminalOutput() : ReadTextFile(outPath_);
}

std::string ToolProcess::Stderr() const {
    return ReadTextFile(errPath_);
}

ToolResult RunTool(const std::vector<std::string>& args, int timeoutMs) {
    return RunProgram("", args, timeoutMs);
}

ToolResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                      int timeoutMs) {
    ToolProcess process(args, false, 0, program);
    ToolResult result;
    // After a timeout exitCode stays -1, and the result still carries what was written until then.
    if (process.Wait(timeoutMs)) result.exitCode = process.exitCode();
    result.out = process.Stdout();
    result.err = process.Stderr();
    return result;
}

}  // namespace orvane::test
