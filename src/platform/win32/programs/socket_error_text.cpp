// The system's text for a Winsock error: its message table, as FormatMessage gives it.
#include "platform/win32/windows_api.h"

#include <string>

#include "platform/programs.h"

namespace orvane::platform {

std::string SocketErrorText(int winsockCode) {
    char text[512] = "";
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(winsockCode), 0, text, sizeof text, nullptr);
    std::string message(text, length < sizeof text ? length : 0);
    // The table's texts end in a full stop and a line end, which a message goes on after.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == '.' || message.back() == ' ')) {
        message.pop_back();
    }
    return message;
}

}  // namespace orvane::platform
