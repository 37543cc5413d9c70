// The files of a module's run beyond their age: a new file on request, and why each file
// began, as the library records it.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace orvane::tools {

// The word for a reason the library gives: "start", "time", "size", "command", "refused".
const char* FileReasonText(int32_t reason);

// Why each file of the acquisition on `dataSkt` began, by the file's name (without its
// folder). Takes the library's lock; read it before the connection is let go.
std::map<std::string, std::string> FileReasons(int32_t dataSkt);

// Asks the library for a new file for the acquisition on `dataSkt`; false and why when it
// runs no acquisition. Takes the library's lock.
bool AskForNewFile(int32_t dataSkt, std::string* error);

}  // namespace orvane::tools
