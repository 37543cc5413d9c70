// Process-wide services: interruption by the user, terminals, environment.
#include "platform/win32/windows_api.h"

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "platform/programs.h"

namespace orvane::platform {

namespace {

std::atomic<void (*)()> interruptHandler{nullptr};

BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
        return FALSE;
    }
    void (*handler)() = interruptHandler.load();
    if (handler == nullptr) return FALSE;
    handler();
    return TRUE;
}

}  // namespace

void OnInterrupt(void (*handler)()) {
    // The console calls the handler on a thread of its own; it only sets a flag.
    if (interruptHandler.exchange(handler) == nullptr) SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

int ReadStandardInput(char* buffer, int size, int timeoutMs) {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == INVALID_HANDLE_VALUE || input == nullptr) return -1;
    DWORD got = 0;
    switch (GetFileType(input)) {
        case FILE_TYPE_PIPE: {
            // A pipe is always signalled: look at what it holds, a little at a time.
            const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
            DWORD available = 0;
            while (true) {
                if (!PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr)) return -1;
                if (available > 0) break;
                if (GetTickCount64() >= end) return 0;
                Sleep(10);
            }
            const DWORD want = available < static_cast<DWORD>(size) ? available : size;
            if (!ReadFile(input, buffer, want, &got, nullptr)) return -1;
            return got == 0 ? -1 : static_cast<int>(got);
        }
        case FILE_TYPE_DISK:
            if (!ReadFile(input, buffer, static_cast<DWORD>(size), &got, nullptr)) return -1;
            return got == 0 ? -1 : static_cast<int>(got);
        default:
            return -1;
    }
}

bool IsTerminal(FILE* stream) {
    if (stream == nullptr) return false;
    // The C runtime's isatty is true for any character device (NUL as well): ask the
    // console itself.
    const intptr_t handle = _get_osfhandle(_fileno(stream));
    if (handle == -1) return false;
    // The C runtime gives the stream's handle as an integer; it is the system's HANDLE.
    const auto console = reinterpret_cast<HANDLE>(handle);  // NOLINT(performance-no-int-to-ptr)
    DWORD mode = 0;
    return GetConsoleMode(console, &mode) != 0;
}

void SetBinaryStream(FILE* stream) {
    if (stream != nullptr) _setmode(_fileno(stream), _O_BINARY);
}

std::string GetEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

void SetEnvironment(const char* name, const char* value) {
    // Both the C runtime's copy, which getenv reads, and the process's own, which
    // CreateProcess passes on; an empty value removes the variable from the runtime's copy.
    SetEnvironmentVariableA(name, value);
    _putenv_s(name, value != nullptr ? value : "");
}

uint32_t ProcessId() {
    return GetCurrentProcessId();
}

}  // namespace orvane::platform
