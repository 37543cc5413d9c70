// SendRec: one request/response transaction of the command protocol. The command goes out
// as one line ended by a carriage return; the reply is the bytes received up to and
// including the first receive that ends in a carriage return, within a time limit that is
// measured on the entry's stopwatch from before the send.
//
// The module answers every command line with one line, in order. A reply line that is not
// read by its own command would be read as the answer of the next one, so a connection that
// may hold one is out of step (command/connection_step.h) and reopened before anything else
// is sent: after a transaction that ran out of time, after a reply line that overran the
// buffer, and as soon as the module shows that it sent a line nobody asked for (input
// waiting before a command is sent, or more than one line for one command). Such a line
// cannot be told from a reply when it comes in place of one; only the transaction that
// reads it can be misled, and it fails when the second line is already in sight.
//
// Bounds: a reopen takes at most the transaction's limit, so no transaction takes more than
// twice its limit, however the module behaves.
#include <cstdio>
#include <cstring>

#include "OrvaneLogger/OrvaneCmd.hpp"
#include "OrvaneLogger/frame.hpp"
#include "OrvaneLogger/protocol.hpp"
#include "command/connection_step.h"
#include "frame/hires_timer.h"
#include "frame/last_error.h"
#include "frame/log.h"
#include "platform/platform.h"

namespace platform = orvane::platform;

namespace {

// Both the command line and the reply line live in buffers of this size.
constexpr int kLineSize = orvane::protocol::kLineSize;
// The longest single wait of a poll: the limits are checked at least this often.
constexpr double kLongestPollMs = 100.0;

// Waits up to `waitMs` (0 or more) for the socket to become readable.
int WaitReadable(int32_t skt, double waitMs) {
    if (waitMs < 0.0) waitMs = 0.0;
    if (waitMs > kLongestPollMs) waitMs = kLongestPollMs;
    // Rounded up: a wait cut to 0 ms would poll without pause until the limit.
    return platform::PollReadableWithin(skt, static_cast<int>(waitMs) + (waitMs > 0.0 ? 1 : 0));
}

// Why a transaction failed, as the calling thread's last failure: the command (without its
// carriage return), where it went, and the reason.
void RecordTransactionFailure(int32_t code, const char* command, const char* ip, int32_t port,
                              const char* reason) {
    orvane::RecordFailure(code, "command \"%.64s\" to %.64s:%ld: %s", command, ip,
                          static_cast<long>(port), reason);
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

// A reply takes a round trip; a line that was on its way already when its command was sent
// arrives sooner, and the module's answer to that command follows it a round trip after the
// send. So a command sent within twice the recent round trips of the last send first waits
// for the rest of that time, watching for input: a line nobody asked for that came in place
// of a reply then shows before the next command could take the answer behind it. Commands
// further apart pay nothing; back to back, a command pays about one round trip more.
//
// The longest of the last few round trips: a line taken in place of a reply measures short
// and must not shorten the watch, and a module or host that has just become slower is
// watched at its new pace at once. The bound is far above a round trip on a local network
// or a busy host, and keeps a module that answers one command very late from costing the
// next commands more than that.
constexpr double kLongestSettleMs = 50.0;

double SettleUntilMs(const HiResTimer& book) {
    double longest = 0.0;
    for (const double ms : book.roundTripMs) longest = ms > longest ? ms : longest;
    const double settle = 2.0 * longest;
    return book.lastSendMs + (settle < kLongestSettleMs ? settle : kLongestSettleMs);
}

// Whether input shows on `s` before `untilMs`: 1 readable, 0 not, -1 a socket that cannot
// be polled. Sub-millisecond rests are watched with zero-wait polls (a poll's wait is whole
// milliseconds); longer ones wait in the poll.
int ReadableBefore(int32_t s, const HiResTimer& book, double untilMs) {
    int ready = platform::PollReadable(s);
    while (ready == 0) {
        const double leftMs = untilMs - book.NowMs();
        if (leftMs <= 0.0) break;
        ready = leftMs < 1.0 ? platform::PollReadable(s)
                             : platform::PollReadableWithin(s, static_cast<int>(leftMs));
    }
    return ready;
}

void NoteRoundTrip(HiResTimer& book, double ms) {
    book.roundTripMs[book.nextRoundTrip] = ms;
    book.nextRoundTrip = (book.nextRoundTrip + 1) % HiResTimer::kRoundTrips;
}

// Before a command is sent: input waiting now answers no command (its transaction is over),
// so the module sent a line nobody asked for; and a connection out of step is reopened.
// False (reason recorded) when the command cannot be sent in step.
bool PutInStep(OrvaneCmd& entry, HiResTimer& book, const char* command, double limitMs) {
    if (!book.outOfStep) {
        const int32_t s = orvane::CommandSocket(entry, book);
        // A socket that cannot be polled is reported by the send.
        if (ReadableBefore(s, book, SettleUntilMs(book)) <= 0) return true;
        char scratch[kLineSize];
        const int n = platform::Recv(s, scratch, sizeof scratch);
        if (n <= 0) {
            RecordBrokenConnection(command, entry.ip, entry.port, "receive", n);
            return false;
        }
        orvane::MarkOutOfStep(entry, book, "input that no command asked for");
    }
    return orvane::ReopenConnection(entry, book, limitMs);
}

// The transaction gave up without its reply: the line may still come.
bool GiveUp(const OrvaneCmd& entry, HiResTimer& book, const char* why) {
    orvane::MarkOutOfStep(entry, book, why);
    return false;
}

bool NoReply(const OrvaneCmd& entry, HiResTimer& book, const char* command, double limit) {
    char reason[64];
    std::snprintf(reason, sizeof reason, "no reply within %.0f ms", limit);
    RecordTransactionFailure(ORVANE_ERROR_TIMEOUT, command, entry.ip, entry.port, reason);
    return GiveUp(entry, book, reason);
}

// A complete line came: it is the reply unless the module has sent more than one line for
// the command (within this receive, or already waiting behind it). Then which line answers
// it cannot be told: the transaction fails and the connection is out of step.
bool MoreThanOneLine(const OrvaneCmd& entry, HiResTimer& book, const char* command,
                     const char* received, int have, int32_t s) {
    bool more = std::memchr(received, '\r', static_cast<size_t>(have - 1)) != nullptr;
    if (!more && platform::PollReadable(s) > 0) {
        char scratch[kLineSize];
        // A connection that the module closed after its reply leaves the reply as it is.
        more = platform::Recv(s, scratch, sizeof scratch) > 0;
    }
    if (!more) return false;
    RecordTransactionFailure(ORVANE_ERROR_OUT_OF_STEP, command, entry.ip, entry.port,
                             "out of step: more than one line for one command");
    GiveUp(entry, book, "more than one line for one command");
    return true;
}

// Waits for the reply line on `s` until `limit` ms after t0.
bool AwaitReply(OrvaneCmd& entry, HiResTimer& book, int32_t s, const char* command, char* reply,
                double limit, double t0) {
    char received[kLineSize] = {};
    int have = 0;
    while (true) {
        const double leftMs = limit - (book.NowMs() - t0);
        // A reply seen at exactly the limit is still taken.
        if (leftMs < 0.0) return NoReply(entry, book, command, limit);
        const int ready = WaitReadable(s, leftMs);
        if (ready == 0) continue;
        if (ready < 0) {  // a socket that cannot be polled
            RecordBrokenConnection(command, entry.ip, entry.port, "poll", -1);
            return GiveUp(entry, book, "the poll failed");
        }
        const int n = platform::Recv(s, received + have, kLineSize - have);
        // The module closed the connection, or it failed: no reply can come.
        if (n <= 0) {
            RecordBrokenConnection(command, entry.ip, entry.port, "receive", n);
            return false;
        }
        have += n;
        if (received[have - 1] == '\r') {
            if (MoreThanOneLine(entry, book, command, received, have, s)) return false;
            received[have - 1] = '\0';
            // A NUL among the received bytes ends the reply early, as it ends the text; the
            // carriage return's place guarantees a terminator.
            const size_t replyLength = strnlen(received, kLineSize);
            std::memcpy(reply, received, replyLength + 1);
            NoteRoundTrip(book, book.NowMs() - t0);
            return true;
        }
        // A line that fills the buffer without ending is more than a reply line can be: the
        // transaction fails rather than overrun; the rest of the line is still coming.
        if (have == kLineSize) {
            char reason[64];
            std::snprintf(reason, sizeof reason, "the reply is longer than %d bytes",
                          kLineSize - 1);
            RecordTransactionFailure(ORVANE_ERROR_REPLY, command, entry.ip, entry.port, reason);
            return GiveUp(entry, book, reason);
        }
    }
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
    const double limit = static_cast<double>(timeoutMs);

    HiResTimer& book = *timer;
    if (!PutInStep(*this, book, command, limit)) return false;
    const int32_t s = orvane::CommandSocket(*this, book);
    const double t0 = book.NowMs();
    book.lastSendMs = t0;
    if (platform::Send(s, line, lineLength) != lineLength) {
        RecordBrokenConnection(command, ip, port, "send", -1);
        return false;
    }
    return AwaitReply(*this, book, s, command, reply, limit, t0);
}
