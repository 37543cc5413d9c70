// Entry lookup and the formatted transaction shared by the command exports.
#include "command/command_channel.h"

#include <cstdarg>
#include <cstdio>

#include "OrvaneLogger/frame.hpp"
#include "frame/last_error.h"
#include "platform/platform.h"

namespace orvane {

bool Transact(OrvaneCmd& entry, Reply& reply, const char* format, ...) {
    char command[kReplySize];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(command, sizeof command, format, arguments);
    va_end(arguments);
    // vsnprintf returns the length the whole text needs without its terminator, so a length equal
    // to the buffer size already means a cut text.
    if (length < 0 || static_cast<size_t>(length) >= sizeof command) {
        RecordFailure(ORVANE_ERROR_ARGUMENT, "a command text of %d characters does not fit a line",
                      length);
        // Nothing was sent and `reply` is not yet zero-filled, so a caller must not read it.
        return false;
    }
    std::memset(reply.text, 0, sizeof reply.text);
    return entry.SendRec(command, reply.text, kCommandTimeoutMs);
}

void Pause() {
    // A fixed wait: it does not depend on how the command before it ended.
    platform::SleepMs(kCommandPauseMs);
}

}  // namespace orvane
