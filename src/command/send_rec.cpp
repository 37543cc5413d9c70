// SendRec: one request/response transaction of the command protocol. The command goes out
// as one line ended by a carriage return; the reply is the bytes received up to and
// including the first receive that ends in a carriage return, within a time limit that is
// measured on the entry's stopwatch from before the send.
#include <cstdio>
#include <cstring>

#include "OrvaneLogger/OrvaneCmd.hpp"
#include "OrvaneLogger/frame.hpp"
#include "OrvaneLogger/protocol.hpp"
#include "frame/hires_timer.h"
#include "frame/last_error.h"
#include "platform/platform.h"

namespace platform = orvane::platform;

namespace {

// Both the command line and the reply line live in buffers of this size.
constexpr int kLineSize = orvane::protocol::kLineSize;

// A reply that comes after its transaction gave up belongs to that transaction, never to
// a later one: the protocol has no numbering, so the next transaction first waits, for a
// bounded time, until every reply owed has come in (a line ended by a carriage return)
// and drops it. A late reply later than that bound is taken as lost.
constexpr double kMinOwedGraceMs = 1000.0;
// Input already waiting is dropped too; the bound keeps a peer that never stops sending
// from holding the caller.
constexpr int kMaxStaleReceives = 64;

enum class Quiet { kYes, kClosed };

// Drops the owed replies (waiting up to their grace) and whatever else is waiting. A
// connection that the module closed, or that fails, is reported: nothing can be sent.
Quiet DropStaleInput(int32_t skt, HiResTimer& timer) {
    char scratch[kLineSize];
    while (timer.owedReplies > 0 && timer.NowMs() - timer.owedSinceMs <= timer.owedGraceMs) {
        const int ready = platform::PollReadable(skt);
        if (ready < 0) break;  // reported by the send below
        if (ready == 0) continue;
        const int n = platform::Recv(skt, scratch, sizeof scratch);
        if (n <= 0) return Quiet::kClosed;
        for (int i = 0; i < n; ++i) {
            if (scratch[i] == '\r' && timer.owedReplies > 0) --timer.owedReplies;
        }
    }
    timer.owedReplies = 0;
    for (int i = 0; i < kMaxStaleReceives; ++i) {
        // The silent poll: a socket that cannot be polled is reported by the send below.
        if (platform::PollReadable(skt) <= 0) break;
        if (platform::Recv(skt, scratch, sizeof scratch) <= 0) return Quiet::kClosed;
    }
    return Quiet::kYes;
}

// The transaction ran out of time: its reply, if it comes, is owed.
bool GiveUp(HiResTimer& timer, double limit) {
    ++timer.owedReplies;
    timer.owedSinceMs = timer.NowMs();
    timer.owedGraceMs = limit > kMinOwedGraceMs ? limit : kMinOwedGraceMs;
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
    return GiveUp(timer, limit);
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

    if (DropStaleInput(skt, *timer) == Quiet::kClosed) {
        RecordBrokenConnection(command, ip, port, "receive", 0);
        return false;
    }

    const double t0 = timer->NowMs();
    const double limit = static_cast<double>(timeoutMs);
    const int sent = platform::Send(skt, line, lineLength);
    if (sent != lineLength) {
        RecordBrokenConnection(command, ip, port, "send", -1);
        return false;
    }
    if (timer->NowMs() - t0 > limit) return NoReply(command, ip, port, *timer, limit);

    do {
        if (IsDataAvailable(skt)) {
            const int n = platform::Recv(skt, received + have, kLineSize - have);
            // The module closed the connection, or it failed: no reply can come.
            if (n <= 0) {
                RecordBrokenConnection(command, ip, port, "receive", n);
                return false;
            }
            have += n;
            if (received[have - 1] == '\r') {
                received[have - 1] = '\0';
                // A NUL among the received bytes ends the reply early, as it ends the
                // text; the carriage return's place guarantees a terminator.
                const size_t replyLength = strnlen(received, kLineSize);
                std::memcpy(reply, received, replyLength + 1);
                return true;
            }
            // A line that fills the buffer without ending is more than a reply line can
            // be: the transaction fails rather than overrun; the rest of the line is owed.
            if (have == kLineSize) {
                char reason[64];
                std::snprintf(reason, sizeof reason, "the reply is longer than %d bytes",
                              kLineSize - 1);
                RecordTransactionFailure(ORVANE_ERROR_REPLY, command, ip, port, reason);
                return GiveUp(*timer, limit);
            }
        }
    } while (timer->NowMs() - t0 <= limit);
    return NoReply(command, ip, port, *timer, limit);
}
