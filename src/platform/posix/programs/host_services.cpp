// What the command-line host needs beyond the library's own services: host-name lookup and
// the terminal's width.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/programs.h"

namespace orvane::platform {

// Looks up a host name's IPv4 address as dotted text and measures a terminal's width, keeping no
// state between calls. A failed lookup returns false and leaves the caller's string as it was.
bool ResolveIpv4(const char* name, std::string* dotted) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // The first address found is the one used.
    if (::getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return false;
    char text[INET_ADDRSTRLEN] = {0};
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    const bool ok = ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr;
    ::freeaddrinfo(found);
    if (ok) *dotted = text;
    return ok;
}

// Returns 0 for a null stream, a file or a pipe, and also when the terminal itself reports no
// width.
int TerminalColumns(FILE* stream) {
    if (stream == nullptr || ::isatty(fileno(stream)) != 1) return 0;
    winsize size{};
    if (::ioctl(fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

}  // namespace orvane::platform
