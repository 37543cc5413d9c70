// What the command-line host needs beyond the library's own services: host-name lookup and
// the terminal's width.
#include "platform/win32/windows_api.h"

#include <io.h>

#include "platform/programs.h"

namespace orvane::platform {

// Takes the first address the lookup returns. Winsock must already be started, and dotted is
// written only on success.
bool ResolveIpv4(const char* name, std::string* dotted) {
    addrinfo hints{};
    // Asking for IPv4 alone is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return false;
    char text[INET_ADDRSTRLEN] = {0};
    auto* address = reinterpret_cast<sockaddr_in*>(found->ai_addr);
    const bool ok = ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr;
    ::freeaddrinfo(found);
    if (ok) *dotted = text;
    return ok;
}

int TerminalColumns(FILE* stream) {
    if (stream == nullptr) return 0;
    const intptr_t handle = _get_osfhandle(_fileno(stream));
    if (handle == -1) return 0;
    // The C runtime gives the stream's handle as an integer; it is the system's HANDLE.
    const auto console = reinterpret_cast<HANDLE>(handle);  // NOLINT(performance-no-int-to-ptr)
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(console, &info)) return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

}  // namespace orvane::platform
