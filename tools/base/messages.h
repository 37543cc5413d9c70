// The tool's messages: results go to standard output, messages to standard error, each
// "orvane-log: <message>".
#pragma once

#include <string>

namespace orvane::tools {

// "orvane-log: <message>" on standard error.
void PrintError(const std::string& message);
// The last message PrintError printed on this thread, for a JSON object that reports a
// failure; empty when none.
const std::string& LastError();

// Why the library's last call on this thread failed, as GetOrvaneLastError tells it.
std::string LibraryReason();

}  // namespace orvane::tools
