// SendRec: one request/response transaction of the command protocol. The command goes out
// as one line ended by a carriage return; the reply is the bytes received up to and
// including the first receive that ends in a carriage return, within a time limit that is
// measured on the entry's stopwatch from before the send.
#include <cstring>

#include "OrvaneLogger/OrvaneCmd.hpp"
#include "OrvaneLogger/frame.hpp"
#include "OrvaneLogger/protocol.hpp"
#include "frame/hires_timer.h"
#include "platform/platform.h"

namespace platform = orvane::platform;

namespace {

// Both the command line and the reply line live in buffers of this size.
constexpr int kLineSize = orvane::protocol::kLineSize;

// Input that was already waiting before a command is sent belongs to an earlier command
// (a reply that came after its transaction had given up). It is read and dropped, so that
// it is never taken as the answer to the new command. The number of receives is bounded
// so that a peer that never stops sending cannot hold the caller here.
constexpr int kMaxStaleReceives = 64;

void DiscardWaitingInput(int32_t skt) {
    char scratch[kLineSize];
    for (int i = 0; i < kMaxStaleReceives; ++i) {
        // The silent poll: a socket that cannot be polled is reported by the send below.
        if (platform::PollReadable(skt) <= 0) return;
        if (platform::Recv(skt, scratch, sizeof scratch) <= 0) return;
    }
}

}  // namespace

bool OrvaneCmd::SendRec(char* const command, char* const reply, int32_t timeoutMs) {
    if (command == nullptr || reply == nullptr || !timer) return false;

    // The line is the text and one carriage return; one that does not fit the buffer is
    // refused before anything is sent.
    const size_t textLength = strnlen(command, kLineSize);
    if (textLength + 1 > static_cast<size_t>(kLineSize)) return false;
    char line[kLineSize];
    std::memcpy(line, command, textLength);
    line[textLength] = '\r';
    const int lineLength = static_cast<int>(textLength + 1);

    char received[kLineSize] = {};
    int have = 0;

    DiscardWaitingInput(skt);

    const double t0 = timer->NowMs();
    const double limit = static_cast<double>(timeoutMs);
    if (platform::Send(skt, line, lineLength) != lineLength) return false;
    if (timer->NowMs() - t0 > limit) return false;

    do {
        if (IsDataAvailable(skt)) {
            const int n = platform::Recv(skt, received + have, kLineSize - have);
            // A receive of 0 (the module closed the connection) or an error is no reply
            // yet: the transaction ends when its time is over.
            if (n > 0) {
                have += n;
                if (received[have - 1] == '\r') {
                    received[have - 1] = '\0';
                    // A NUL among the received bytes ends the reply early, as it ends
                    // the text; the carriage return's place guarantees a terminator.
                    const size_t replyLength = strnlen(received, kLineSize);
                    std::memcpy(reply, received, replyLength + 1);
                    return true;
                }
                // A line that fills the buffer without ending is more than a reply line
                // can be: the transaction fails rather than overrun.
                if (have == kLineSize) return false;
            }
        }
    } while (timer->NowMs() - t0 <= limit);
    return false;
}
