// Child processes on Windows: CreateProcess with redirected handles, in a process group
// of their own so that a console break event reaches the child alone.
#include "platform/win32/windows_api.h"

#include <csignal>
#include <cstdlib>

#include "platform/programs.h"

namespace orvane::platform {

namespace {

// One argument quoted for the command line as the C runtime's parser takes it apart:
// backslashes count only before a quote.
std::string QuoteArgument(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

HANDLE OpenForChild(const std::string& path, bool write) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileA(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                       write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE Inheritable(DWORD standard) {
    HANDLE own = GetStdHandle(standard);
    HANDLE copy = nullptr;
    if (own == nullptr || own == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS)) {
        return INVALID_HANDLE_VALUE;
    }
    return copy;
}

}  // namespace

const int kHangUpSignal = SIGBREAK;

struct ChildProcess::Native {
    PROCESS_INFORMATION process{};
};

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& outPath, const std::string& errPath, bool terminal,
                           int columns)
    : native_(new Native) {
    (void)terminal;  // no pseudo-terminal here: standard output goes to outPath
    (void)columns;
    // A console break event reaches only processes that share the sender's console: the
    // child gets this process's console, made here when it has none. (Wine makes none
    // without a display; there the event cannot be sent.)
    if (GetConsoleWindow() == nullptr) AllocConsole();
    std::string commandLine = QuoteArgument(program);
    for (const std::string& argument : arguments) commandLine += " " + QuoteArgument(argument);

    HANDLE input = OpenForChild("NUL", false);
    HANDLE output = outPath.empty() ? Inheritable(STD_OUTPUT_HANDLE) : OpenForChild(outPath, true);
    HANDLE error = INVALID_HANDLE_VALUE;
    if (!errPath.empty() && errPath == outPath) {
        // One file for both: one handle, so that they share its position.
        DuplicateHandle(GetCurrentProcess(), output, GetCurrentProcess(), &error, 0, TRUE,
                        DUPLICATE_SAME_ACCESS);
    } else {
        error = errPath.empty() ? Inheritable(STD_ERROR_HANDLE) : OpenForChild(errPath, true);
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = error;
    if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP,
                        nullptr, nullptr, &startup, &native_->process)) {
        native_->process = PROCESS_INFORMATION{};
    }
    for (HANDLE handle : {input, output, error}) {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
}

ChildProcess::~ChildProcess() {
    if (native_->process.hProcess != nullptr) {
        if (!ended_) {
            TerminateProcess(native_->process.hProcess, 137);
            WaitForSingleObject(native_->process.hProcess, 10000);
        }
        CloseHandle(native_->process.hProcess);
        CloseHandle(native_->process.hThread);
    }
    delete native_;
}

bool ChildProcess::TerminalSupported() {
    return false;
}

long ChildProcess::ProcessId() const {
    return static_cast<long>(native_->process.dwProcessId);
}

bool ChildProcess::started() const {
    return native_->process.hProcess != nullptr;
}

void ChildProcess::Interrupt() {
    // Ctrl-C cannot be sent to one process group; the break event can, and the programs
    // handle both alike.
    if (started() && !ended_)
        GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, native_->process.dwProcessId);
}

void ChildProcess::Terminate() {
    Interrupt();
}

void ChildProcess::Signal(int signal) {
    if (signal == SIGINT || signal == SIGTERM || signal == kHangUpSignal)
        Interrupt();
    else
        Kill();
}

void ChildProcess::Kill() {
    if (started() && !ended_) TerminateProcess(native_->process.hProcess, 137);
}

std::string ChildProcess::TerminalOutput() {
    return {};
}

bool ChildProcess::Wait(int timeoutMs) {
    if (!started()) return false;
    if (!ended_) {
        const DWORD wait = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
        if (WaitForSingleObject(native_->process.hProcess, wait) != WAIT_OBJECT_0) return false;
        DWORD code = 0;
        GetExitCodeProcess(native_->process.hProcess, &code);
        exitCode_ = static_cast<int>(code);
        ended_ = true;
    }
    return true;
}

}  // namespace orvane::platform
