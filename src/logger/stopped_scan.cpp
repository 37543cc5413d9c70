// Dropping the bytes of a stopped scan before a new acquisition starts.
#include "logger/stopped_scan.h"

#include <cstdio>

#include "frame/hires_timer.h"
#include "frame/log.h"
#include "logger/acknowledgement.h"
#include "platform/platform.h"

namespace platform = orvane::platform;

namespace orvane::logger {

namespace {

// What waits is taken (the stopped acquisition's drain took in what was on its way); the
// drop is bounded, so that a module that goes on sending cannot hold StartLogger.
constexpr double kLimitMs = 500.0;

}  // namespace

void DropStoppedScanBytes(OrvaneLogger& entry) {
    HiResTimer since;
    uint64_t dropped = 0;
    while (since.ElapsedMs() < kLimitMs) {
        if (platform::PollReadable(entry.skt) <= 0) break;
        const int n = platform::Recv(entry.skt, entry.rxBuf, OrvaneLogger::kMaxReceive);
        if (n <= 0) break;  // the connection's end shows to the acquisition as usual
        dropped += static_cast<uint64_t>(n);
        // Every receive is acknowledged with its whole words, as the module expects.
        SendAcknowledgement(entry.skt, static_cast<uint32_t>(n) / 2u);
    }
    if (dropped == 0) return;
    char text[160];
    std::snprintf(text, sizeof text,
                  "dropped %llu bytes of the stopped scan that waited on the data connection",
                  static_cast<unsigned long long>(dropped));
    orvane::LogLine("StartLogger", text);
}

}  // namespace orvane::logger
