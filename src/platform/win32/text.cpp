// Wide text (UTF-16) and the ANSI code page, through the system's own conversions.

#include "platform/win32/windows_api.h"

#include "platform/platform.h"

namespace orvane::platform {

int WideToAnsi(const wchar_t* source, int sourceLength, char* destination, int destinationSize) {
    if (source == nullptr || destinationSize < 0 || sourceLength == 0) return 0;
    if (destinationSize > 0 && destination == nullptr) return 0;
    // Characters outside the code page become '?' (the default character).
    return WideCharToMultiByte(CP_ACP, 0, source, sourceLength, destination, destinationSize,
                               nullptr, nullptr);
}

int AnsiToWide(const char* source, int sourceLength, wchar_t* destination, int destinationSize) {
    if (source == nullptr || destinationSize < 0 || sourceLength == 0) return 0;
    if (destinationSize > 0 && destination == nullptr) return 0;
    return MultiByteToWideChar(CP_ACP, 0, source, sourceLength, destination, destinationSize);
}

}  // namespace orvane::platform
