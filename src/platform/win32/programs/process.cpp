// Process-wide services: interruption by the user, terminals, environment.
#include "platform/win32/windows_api.h"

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
    // Both the C runtime's copy, which getenv reads, and the process's own, which
    // CreateProcess passes on; an empty value removes the variable from the runtime's copy.
    SetEnvironmentVariableA(name, value);
    _putenv_s(name, value != nullptr ? value : "");
}

uint32_t ProcessId() {
    return GetCurrentProcessId();
}

}  // namespace orvane::platform
