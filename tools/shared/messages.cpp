// Messages of orvane-log on standard error, after whatever standard output holds so far.
#include <cstdio>
#include <string>

#include "tools/shared/commands.h"

namespace orvane::tools {

namespace {

std::string lastMessage;

}  // namespace

void PrintError(const std::string& message) {
    lastMessage = message;
    std::fflush(stdout);
    std::fprintf(stderr, "orvane-log: %s\n", message.c_str());
    std::fflush(stderr);
}

// The reference shows new text after the next PrintError, so copy it to keep a message.
const std::string& LastError() {
    return lastMessage;
}

}  // namespace orvane::tools
