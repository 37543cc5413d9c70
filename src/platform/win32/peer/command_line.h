// Command lines for CreateProcess, shared by the peer's process services and the Win32
// test support, so that both quote arguments by the one rule the child's runtime parses.
#pragma once

#include <string>

namespace orvane::platform::win32 {

// One argument quoted for the command line as the C runtime's parser takes it apart:
// backslashes count only before a quote.
std::string QuoteArgument(const std::string& argument);

}  // namespace orvane::platform::win32
