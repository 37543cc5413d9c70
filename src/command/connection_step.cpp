// Reopening a command connection that is out of step.
#include "command/connection_step.h"

#include <cstdio>

#include "OrvaneLogger/orvane.h"
#include "frame/connect_timeout.h"
#include "frame/last_error.h"
#include "frame/log.h"
#include "platform/platform.h"

namespace platform = orvane::platform;

namespace orvane {

int32_t CommandSocket(const OrvaneCmd& entry, const HiResTimer& book) {
    return book.liveSkt >= 0 ? book.liveSkt : entry.skt;
}

void MarkOutOfStep(const OrvaneCmd& entry, HiResTimer& book, const char* why) {
    if (book.outOfStep) return;
    book.outOfStep = true;
    char text[256];
    std::snprintf(text, sizeof text, "%.64s:%ld out of step (%s): reopened before the next command",
                  entry.ip, static_cast<long>(entry.port), why);
    LogLine("SendRec", text);
}

namespace {

// The shortest connect limit of a reopen: a connect over a network takes a few
// milliseconds even when it goes well.
constexpr double kShortestReopenMs = 100.0;

// The connect limit of a reopen: the connection's own, cut to the budget.
int32_t ReopenLimitMs(const HiResTimer& book, double budgetMs) {
    int32_t own = book.connectTimeoutMs >= 0 ? book.connectTimeoutMs : ConnectTimeoutMs();
    const double budget = budgetMs < kShortestReopenMs ? kShortestReopenMs : budgetMs;
    if (own <= 0 || static_cast<double>(own) > budget) own = static_cast<int32_t>(budget);
    return own;
}

}  // namespace

bool ReopenConnection(OrvaneCmd& entry, HiResTimer& book, double budgetMs) {
    const int32_t fresh = OpenTcpWithin(entry.ip, entry.port, ReopenLimitMs(book, budgetMs));
    if (fresh < 0) {
        char reason[kFailureTextSize];
        const int32_t code = CopyLastFailure(reason, sizeof reason);
        RecordFailure(ORVANE_ERROR_OUT_OF_STEP,
                      "%.64s:%ld: out of step, and reopening the connection failed (%ld: %.300s)",
                      entry.ip, static_cast<long>(entry.port), static_cast<long>(code), reason);
        return false;
    }
    const int32_t old = CommandSocket(entry, book);
    if (platform::MoveSocketOnto(fresh, entry.skt)) {
        // The entry's socket is the new connection now; a socket of an earlier reopen goes.
        CloseReopenedSocket(book);
    } else {
        // The number stays taken by the old socket, shut so that nothing more arrives on it,
        // until the entry is closed; the new socket carries the commands.
        if (old == entry.skt) {
            platform::ShutdownSocket(old);
        } else {
            platform::CloseSocket(old);
        }
        book.liveSkt = fresh;
    }
    book.outOfStep = false;
    char text[160];
    std::snprintf(text, sizeof text, "%.64s:%ld reopened: in step again", entry.ip,
                  static_cast<long>(entry.port));
    LogLine("SendRec", text);
    return true;
}

void CloseReopenedSocket(HiResTimer& book) {
    if (book.liveSkt < 0) return;
    platform::CloseSocket(book.liveSkt);
    book.liveSkt = -1;
}

}  // namespace orvane
