// Messages of orvane-log on standard error, after whatever standard output holds so far.
#include <cstdio>
#include <string>

#include "OrvaneLogger/orvane.h"
#include "platform/programs.h"
#include "tools/base/error_capture.h"
#include "tools/base/messages.h"

namespace orvane::tools {

namespace {

thread_local ErrorCapture* capture = nullptr;
// Each thread's own: the service's starts print from threads of their own at once.
thread_local std::string lastMessage;

}  // namespace

ErrorCapture::ErrorCapture() : outer_(capture) {
    capture = this;
}

ErrorCapture::~ErrorCapture() {
    capture = outer_;
}

void PrintError(const std::string& message) {
    if (capture != nullptr) capture->Add(message);
    lastMessage = message;
    std::fflush(stdout);
    std::fprintf(stderr, "orvane-log: %s\n", message.c_str());
    std::fflush(stderr);
}

namespace {

// The library ends a socket failure with its Winsock number, the same on every system
// ("connection refused (10061)"); the user is shown the system's own text in its place.
std::string WithSystemText(const std::string& reason) {
    const size_t open = reason.rfind(" (");
    if (open == std::string::npos || reason.size() != open + 8 || reason.back() != ')') {
        return reason;
    }
    const std::string digits = reason.substr(open + 2, 5);
    if (digits.find_first_not_of("0123456789") != std::string::npos) return reason;
    const int code = std::stoi(digits);
    const std::string text = code >= 10000 && code < 12000 ? platform::SocketErrorText(code) : "";
    if (text.empty()) return reason;
    const size_t phrase = reason.rfind(": ", open);
    return (phrase == std::string::npos ? "" : reason.substr(0, phrase + 2)) + text;
}

}  // namespace

std::string LibraryReason() {
    char reason[512] = "";
    GetOrvaneLastError(reason, sizeof reason);
    return WithSystemText(reason);
}

const std::string& LastError() {
    return lastMessage;
}

}  // namespace orvane::tools
