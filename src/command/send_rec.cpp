// SendRec: one request/response transaction of the command protocol. The command goes out
// as one line ended by a carriage return; the reply is the bytes received up to and
// including the first receive that ends in a carriage return, within a time limit that is
// measured on the entry's stopwatch from before the send.
//
// The module answers every command line with one line, in order, so the replies still to
// come are counted exactly: a transaction that runs out of time owes its line. No command
// is sent while a line is owed, so no late line can be taken for the answer of a later
// command: the next transaction first waits for the owed line and drops it. That wait goes
// on while the connection delivers; a module that has delivered nothing for
// HiResTimer::kOutOfStepMs since the line became owed (it has nothing else to answer) has
// dropped it: the connection is declared out of step, logged, and taken as in step from
// there on.
#include <cstdio>
#include <cstring>

#include "OrvaneLogger/OrvaneCmd.hpp"
#include "OrvaneLogger/frame.hpp"
#include "OrvaneLogger/protocol.hpp"
#include "frame/hires_timer.h"
#include "frame/last_error.h"
#include "frame/log.h"
#include "platform/platform.h"

namespace platform = orvane::platform;

namespace {

// Both the command line and the reply line live in buffers of this size.
constexpr int kLineSize = orvane::protocol::kLineSize;
// Input waiting once the owed lines are in answers no command: it is dropped, within this
// many receives, so that a peer that never stops sending cannot hold the caller.
constexpr int kMaxStaleReceives = 64;
// The longest single wait of a poll: the limits are checked at least this often.
constexpr double kLongestPollMs = 100.0;

// Waits up to `waitMs` (0 or more) for the socket to become readable.
int WaitReadable(int32_t skt, double waitMs) {
    if (waitMs < 0.0) waitMs = 0.0;
    if (waitMs > kLongestPollMs) waitMs = kLongestPollMs;
    // Rounded up: a wait cut to 0 ms would poll without pause until the limit.
    return platform::PollReadableWithin(skt, static_cast<int>(waitMs) + (waitMs > 0.0 ? 1 : 0));
}

enum class Owed { kSettled, kClosed };

void DeclareOutOfStep(HiResTimer& timer, double silentMs) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "%d reply line(s) owed and nothing received for %.0f ms: taken as dropped; "
                  "out of step, in step again from the next command",
                  timer.owedReplies, silentMs);
    orvane::LogLine("SendRec", text);
    timer.owedReplies = 0;
}

// Takes in the owed lines, waiting for them while the connection delivers (see above),
// then drops whatever else is already waiting: it answers no command. kClosed when the
// connection was closed or fails (nothing can be sent then).
Owed SettleOwedReplies(int32_t skt, HiResTimer& timer) {
    char scratch[kLineSize];
    while (timer.owedReplies > 0) {
        const double silentMs = timer.NowMs() - timer.owedSinceMs;
        if (silentMs >= HiResTimer::kOutOfStepMs) {
            DeclareOutOfStep(timer, silentMs);
            break;
        }
        const int ready = WaitReadable(skt, HiResTimer::kOutOfStepMs - silentMs);
        if (ready < 0) return Owed::kClosed;
        if (ready == 0) continue;
        const int n = platform::Recv(skt, scratch, sizeof scratch);
        if (n <= 0) return Owed::kClosed;
        // The connection still delivers: the owed line is late, not lost.
        timer.owedSinceMs = timer.NowMs();
        for (int i = 0; i < n && timer.owedReplies > 0; ++i) {
            if (scratch[i] == '\r') --timer.owedReplies;
        }
    }
    for (int i = 0; i < kMaxStaleReceives; ++i) {
        // The silent poll: a socket that cannot be polled is reported by the send.
        if (platform::PollReadable(skt) <= 0) break;
        if (platform::Recv(skt, scratch, sizeof scratch) <= 0) return Owed::kClosed;
    }
    return Owed::kSettled;
}

// The transaction ran out of time after its send: its line is owed.
bool GiveUp(HiResTimer& timer) {
    ++timer.owedReplies;
    timer.owedSinceMs = timer.NowMs();
    return false;
}

// Why a transaction failed, as the calling thread's last failure: the command (without its
// carriage return), where it went, and the reason.
void RecordTransactionFailure(int32_t code, const char* command, const char* ip, int32_t port,
                              const char* reason) {
    orvane::RecordFailure(code, "command \"%.64s\" to %.64s:%ld: %s", command, ip,
                          static_cast<long>(port), reason);
}

// The reply did not come within the limit: recorded, and the reply owed.
bool NoReply(const char* command, const char* ip, int32_t port, HiResTimer& timer, double limit) {
    char reason[64];
    std::snprintf(reason, sizeof reason, "no reply within %.0f ms", limit);
    RecordTransactionFailure(ORVANE_ERROR_TIMEOUT, command, ip, port, reason);
    return GiveUp(timer);
}

// The reason of a receive or send that failed, or of a connection that the module closed.
void RecordBrokenConnection(const char* command, const char* ip, int32_t port, const char* step,
                            int result) {
    char reason[128];
    if (result == 0) {
        std::snprintf(reason, sizeof reason, "the module closed the connection");
    } else {
        const int error = platform::LastSocketError();
        std::snprintf(reason, sizeof reason, "%s failed: %s (%d)", step,
                      orvane::SocketErrorText(error), error);
    }
    RecordTransactionFailure(ORVANE_ERROR_CONNECTION_LOST, command, ip, port, reason);
}

}  // namespace

bool OrvaneCmd::SendRec(char* const command, char* const reply, int32_t timeoutMs) {
    if (command == nullptr || reply == nullptr) {
        orvane::RecordFailure(ORVANE_ERROR_ARGUMENT, "SendRec: the command or the reply is NULL");
        return false;
    }
    if (!timer) {
        RecordTransactionFailure(ORVANE_ERROR_RESOURCE, command, ip, port,
                                 "the connection has no stopwatch");
        return false;
    }

    // The line is the text and one carriage return; one that does not fit the buffer is
    // refused before anything is sent.
    const size_t textLength = strnlen(command, kLineSize);
    if (textLength + 1 > static_cast<size_t>(kLineSize)) {
        orvane::RecordFailure(ORVANE_ERROR_ARGUMENT,
                              "a command text of %zu or more characters "
                              "does not fit a line",
                              textLength);
        return false;
    }
    char line[kLineSize];
    std::memcpy(line, command, textLength);
    line[textLength] = '\r';
    const int lineLength = static_cast<int>(textLength + 1);

    char received[kLineSize] = {};
    int have = 0;
    const double limit = static_cast<double>(timeoutMs);

    if (SettleOwedReplies(skt, *timer) != Owed::kSettled) {
        RecordBrokenConnection(command, ip, port, "receive", 0);
        return false;
    }

    const double t0 = timer->NowMs();
    if (platform::Send(skt, line, lineLength) != lineLength) {
        RecordBrokenConnection(command, ip, port, "send", -1);
        return false;
    }
    // From here on the module owes this command its line.
    while (true) {
        const double leftMs = limit - (timer->NowMs() - t0);
        // A reply seen at exactly the limit is still taken.
        if (leftMs < 0.0) return NoReply(command, ip, port, *timer, limit);
        const int ready = WaitReadable(skt, leftMs);
        if (ready == 0) continue;
        if (ready < 0) {  // a socket that cannot be polled
            RecordBrokenConnection(command, ip, port, "poll", -1);
            return GiveUp(*timer);
        }
        const int n = platform::Recv(skt, received + have, kLineSize - have);
        // The module closed the connection, or it failed: no reply can come.
        if (n <= 0) {
            RecordBrokenConnection(command, ip, port, "receive", n);
            return false;
        }
        have += n;
        if (received[have - 1] == '\r') {
            received[have - 1] = '\0';
            // A NUL among the received bytes ends the reply early, as it ends the text; the
            // carriage return's place guarantees a terminator.
            const size_t replyLength = strnlen(received, kLineSize);
            std::memcpy(reply, received, replyLength + 1);
            return true;
        }
        // A line that fills the buffer without ending is more than a reply line can be: the
        // transaction fails rather than overrun; the rest of the line is owed.
        if (have == kLineSize) {
            char reason[64];
            std::snprintf(reason, sizeof reason, "the reply is longer than %d bytes",
                          kLineSize - 1);
            RecordTransactionFailure(ORVANE_ERROR_REPLY, command, ip, port, reason);
            return GiveUp(*timer);
        }
    }
}
