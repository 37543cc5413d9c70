// The calling thread's last failure: one record per thread, so that the failures of two
// host threads never mix and no lock is needed.
#include "frame/last_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace orvane {

namespace {

struct Failure {
    int32_t code;
    char text[kFailureTextSize];
};

// Plain data, zero at the start of every thread: no constructor, no destructor to run.
thread_local Failure lastFailure;

}  // namespace

// Replaces the thread's previous record whole; earlier failures are not kept. The text is written
// straight into the record, so no argument may point into lastFailure.text: vsnprintf must not
// read from the buffer it fills.
void RecordFailure(int32_t code, const char* format, ...) {
    lastFailure.code = code;
    va_list arguments;
    va_start(arguments, format);
    // A text of 512 characters or more is cut to 511 and a terminator; the returned length is then
    // the uncut one, so it serves only as an error sign.
    const int length = std::vsnprintf(lastFailure.text, sizeof lastFailure.text, format, arguments);
    va_end(arguments);
    // A negative length means that formatting failed and the buffer's content can't be relied on;
    // the code stays, with an empty text.
    if (length < 0) lastFailure.text[0] = '\0';
}

// Reading does not clear the record, so a caller can ask for the code alone with a null text and
// fetch the text in a second call.
int32_t CopyLastFailure(char* text, int32_t size) {
    if (text != nullptr && size > 0) {
        const size_t length = strnlen(lastFailure.text, sizeof lastFailure.text);
        // One byte is held back for the terminator: size 10 copies at most 9 characters, and size
        // 1 gives just an empty string.
        const size_t room = static_cast<size_t>(size) - 1;
        const size_t copied = length < room ? length : room;
        std::memcpy(text, lastFailure.text, copied);
        text[copied] = '\0';
    }
    return lastFailure.code;
}

const char* SocketErrorText(int code) {
    switch (code) {
        case 10004:
            return "interrupted";
        case 10013:
            return "permission denied";
        case 10024:
            return "too many open sockets";
        case 10038:
            return "not a socket";
        case 10048:
            return "address already in use";
        case 10049:
            return "address not available";
        case 10050:
            return "network is down";
        case 10051:
            return "network is unreachable";
        case 10053:
            return "connection aborted";
        case 10054:
            return "connection reset by the peer";
        case 10055:
            return "no buffer space";
        case 10056:
            return "already connected";
        case 10057:
            return "not connected";
        case 10060:
            return "connection timed out";
        case 10061:
            return "connection refused";
        case 10064:
            return "host is down";
        case 10065:
            return "host is unreachable";
        case 10093:
            return "sockets not started";
        // The callers in OpenTcp print the number after this text, so an unlisted code can still
        // be told apart.
        default:
            return "socket error";
    }
}

// Numbered apart from the socket codes: 10061 given here yields only the general text.
const char* FileErrorText(uint32_t code) {
    switch (code) {
        case 2:
            return "no such file";
        case 3:
            return "no such folder";
        case 5:
            return "access denied";
        case 19:
            return "read-only file system";
        case 32:
            return "in use by another program";
        case 112:
            return "disk full";
        case 123:
            return "invalid name";
        case 183:
            return "already exists";
        case 206:
            return "name too long";
        default:
            return "input/output error";
    }
}

bool WithinLimits(const char* function, const char* name, long long value, long long low,
                  long long high) {
    if (value >= low && value <= high) return true;
    RecordFailure(ORVANE_ERROR_ARGUMENT, "%s: %s %lld is outside %lld to %lld", function, name,
                  value, low, high);
    return false;
}

}  // namespace orvane
