// Process-wide services: interruption by the user, terminals, environment.
#include "platform/win32/windows_api.h"

#include <io.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/peer.h"
#include "platform/win32/peer/command_line.h"

namespace orvane::platform {

namespace {

// Serves the process as a whole: it passes console interrupts to one replaceable handler,
// recognises real consoles, reads and sets environment variables, and starts detached-style
// children from a quoted command line. The handler pointer is the only shared state; it is atomic
// because the console's thread reads it while another thread may replace it.
std::atomic<void (*)()> interruptHandler{nullptr};

BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
        return FALSE;
    }
    void (*handler)() = interruptHandler.load();
    // FALSE passes the event on to the next handler, in the end the system's default; TRUE below
    // stops it here.
    if (handler == nullptr) return FALSE;
    handler();
    return TRUE;
}

}  // namespace

void OnInterrupt(void (*handler)()) {
    // The console calls the handler on a thread of its own; it only sets a flag.
    if (interruptHandler.exchange(handler) == nullptr) SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool IsTerminal(FILE* stream) {
    if (stream == nullptr) return false;
    // The C runtime's isatty is true for any character device (NUL as well): ask the
    // console itself.
    const intptr_t handle = _get_osfhandle(_fileno(stream));
    DWORD mode = 0;
    return handle != -1 && GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode) != 0;
}

std::string GetEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

void SetEnvironment(const char* name, const char* value) {
    // _putenv_s sets the C runtime's copy and the process's own, which child processes get.
    _putenv_s(name, value);
}

uint32_t ProcessId() {
    return GetCurrentProcessId();
}

namespace win32 {

// Plain arguments pass unchanged, but an empty one must become "" or it would vanish from the
// child's argument list.
std::string QuoteArgument(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled and one more escapes the quote: one backslash and
        // a quote become three and a quote. Before other characters they stay as counted.
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    // Trailing backslashes are doubled because the closing quote follows them; a single one would
    // escape it.
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

}  // namespace win32

bool StartBackgroundProcess(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& outputPath) {
    // CreateProcessA gets no separate program name and takes it from the first token here, so a
    // path with spaces has to be quoted.
    std::string commandLine = win32::QuoteArgument(program);
    for (const std::string& argument : arguments)
        commandLine += " " + win32::QuoteArgument(argument);
    // The child can use the NUL input and the output file only if their handles are inheritable.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE input = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE output = CreateFileA(outputPath.c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION process{};
    const bool started = input != INVALID_HANDLE_VALUE && output != INVALID_HANDLE_VALUE &&
                         CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &process);
    if (started) {
        // Closing these handles does not end the child; it runs on, and the caller gets nothing to
        // wait on.
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    // The child holds its own inherited copies, so the parent's are closed whether or not the
    // start succeeded.
    if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
    if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
    return started;
}

}  // namespace orvane::platform
