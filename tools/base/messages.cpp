// Messages of orvane-log on standard error, after whatever standard output holds so far.
#include <cstdio>
#include <string>

#include "OrvaneLogger/orvane.h"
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

std::string LibraryReason() {
    char reason[512] = "";
    GetOrvaneLastError(reason, sizeof reason);
    return reason;
}

const std::string& LastError() {
    return lastMessage;
}

}  // namespace orvane::tools
