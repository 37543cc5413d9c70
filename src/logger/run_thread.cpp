// The acquisition thread's body: polls the data connection, receives the sample stream,
// acknowledges and counts every receive, writes the samples, changes files on whole scans,
// and ends the acquisition at the target, at the end of the stream or after a time without
// data.
#include <cstdio>

#include "OrvaneLogger/OrvaneLogger.hpp"
#include "OrvaneLogger/frame.hpp"
#include "OrvaneLogger/protocol.hpp"
#include "frame/hires_timer.h"
#include "frame/log.h"
#include "frame/poll_wait.h"
#include "logger/acquisition_thread.h"
#include "logger/age_flush.h"
#include "logger/binary_file.h"
#include "logger/stream_cadence.h"
#include "platform/platform.h"

namespace platform = orvane::platform;

namespace {

constexpr int32_t kNoTimeLimitMode = 1;
// Below this many samples short of the target, a receive asks for exactly those.
constexpr uint32_t kShortReceiveSamples = 1460;
constexpr int32_t kMaxRetries = 10;
constexpr uint32_t kRetryPauseMs = 5;
constexpr uint32_t kStopPauseMs = 100;
constexpr int64_t kMsPerNoDataUnit = 50;
constexpr int64_t kMsPerMinute = 60000;
// A file that refused data (a full disk) is replaced this long after the refusal, and
// again at this pace while the disk stays full, without waiting for its age limit.
constexpr double kRefusedRetryMs = 1000.0;

unsigned long Unsigned(int32_t value) {
    return static_cast<uint32_t>(value);
}
unsigned long Unsigned(uint32_t value) {
    return value;
}

double ElapsedMs(const Shared<HiResTimer>& timer) {
    return timer ? timer->ElapsedMs() : 0.0;
}
void Reset(const Shared<HiResTimer>& timer) {
    if (timer) timer->Reset();
}

// The stop sequence of an acquisition that ends on the thread's side: the message (if
// any), the flag, a pause, and the close of the sample file.
void EndAcquisition(OrvaneLogger& entry, const char* label, const char* message) {
    if (label != nullptr) orvane::LogLine(label, message);
    entry.running.store(false);
    platform::SleepMs(kStopPauseMs);
    if (entry.dataFile) entry.dataFile->Close();
}

// Writes `count` samples from sample `first` of the receive buffer to the current file.
// Nothing is written for no samples: an empty write is not a failed one.
void WriteSamples(OrvaneLogger& entry, uint32_t first, uint32_t count) {
    if (count == 0 || !entry.dataFile) return;
    entry.dataFile->WriteShort(reinterpret_cast<const int16_t*>(entry.rxBuf + 2u * first), count);
}

void SendAcknowledgement(int32_t socket, uint32_t words) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(words), static_cast<uint8_t>(words >> 8),
                              static_cast<uint8_t>(words >> 16), static_cast<uint8_t>(words >> 24)};
    platform::Send(socket, bytes, 4);  // a failed acknowledgement shows in the next receive
}

// The file change outside packet mode, keeping whole scans in every file. `words` samples
// of this receive lie at the start of the buffer; `samples` counts every sample since Start
// (this receive included), so the scan position does not depend on a host's ClearCnt.
void AlignedFileChange(OrvaneLogger& entry, uint32_t words, uint64_t samples, uint32_t total) {
    char message[256];
    // Without channels there is no scan to keep whole: the file changes after the receive.
    const uint32_t left =
        entry.chCnt > 0 ? static_cast<uint32_t>(samples % static_cast<uint64_t>(entry.chCnt)) : 0u;
    if (left == 0) {
        std::snprintf(message, sizeof message, "totalRead %lu,ChCnt %d left %d", Unsigned(total),
                      static_cast<int>(entry.chCnt), 0);
        orvane::LogLine("Check data number", message);
        WriteSamples(entry, 0, words);
        entry.ChangeTimeStamp();
        return;
    }
    if (left > words) {
        // The unfinished scan began in an earlier receive, which is in the current file: the
        // whole receive stays there, and the file changes at the receive that holds the next
        // scan boundary (the file's age limit still holds then).
        std::snprintf(message, sizeof message,
                      "totalRead %lu,ChCnt %d left %d, file change waits for the next scan",
                      Unsigned(total), static_cast<int>(entry.chCnt), static_cast<int>(left));
        orvane::LogLine("Check data number", message);
        WriteSamples(entry, 0, words);
        return;
    }
    WriteSamples(entry, 0, words - left);
    std::snprintf(message, sizeof message, "totalRead %lu,ChCnt %d left %d", Unsigned(total),
                  static_cast<int>(entry.chCnt), static_cast<int>(left));
    orvane::LogLine("Check data number", message);
    entry.ChangeTimeStamp();
    WriteSamples(entry, words - left, left);
    orvane::LogLine("Check data number", message);
}

// Nothing to read (true when that ended the acquisition): before the first packet, and in trigger
// mode 1, the thread waits without limit; otherwise one limit ends a complete acquisition, and
// twelve consecutive limits end one that is short of its target.
bool NoDataStep(OrvaneLogger& entry) {
    if (!entry.hasData || entry.trigMode == kNoTimeLimitMode) return false;
    const double idleMs = ElapsedMs(entry.rxTimer);
    if (idleMs < static_cast<double>(static_cast<int64_t>(entry.noDataTimeout) * kMsPerNoDataUnit))
        return false;
    if (entry.totalRead.load() >= entry.targetCnt) {
        EndAcquisition(entry, nullptr, nullptr);
        return true;
    }
    if (entry.retryCnt <= kMaxRetries) {
        Reset(entry.rxTimer);
        ++entry.retryCnt;
        platform::SleepMs(kRetryPauseMs);
        return false;
    }
    char message[256];
    std::snprintf(message, sizeof message,
                  "job  no Data timeout %lu  ticks %lf, samplerate %lu,  total %lu, retryCnt %d",
                  Unsigned(entry.noDataTimeout), idleMs, Unsigned(entry.sampleRate),
                  Unsigned(entry.totalRead.load()), static_cast<int>(entry.retryCnt));
    EndAcquisition(entry, "RunThread has data wait timeout", message);
    return true;
}

// What the receives of one acquisition carry from one to the next.
struct StreamState {
    // TCP may cut the stream anywhere, also inside a sample: outside packet mode a byte
    // whose partner has not arrived yet moves to the front of the buffer and the next
    // receive lands behind it, so samples stay whole and in order.
    uint32_t carried = 0;
    uint64_t samples = 0;  // samples since Start, for the scan position of a file change
    // Since when the current file refuses data; a fresh file is tried once this is due.
    HiResTimer refusedTimer;
    bool refusedSeen = false;
    // Keeps buffered samples from waiting in memory for more than about a second.
    orvane::logger::AgeFlush ageFlush;
    // How often the module sends, for the quiet time of the drain after a stop.
    orvane::logger::StreamCadence cadence;
};

enum class Received { kData, kHalfSample, kClosed, kFailed };

// One receive, with all that follows from it: counted, acknowledged, written, the file
// changed when due. The caller has seen the socket readable.
Received ReceiveOnce(OrvaneLogger& entry, StreamState& state) {
    const bool packetMode = entry.trigMode == orvane::protocol::kPacketMode;
    int ask = OrvaneLogger::kMaxReceive;
    if (entry.targetCnt != 0 && !packetMode) {
        const uint32_t remaining = entry.targetCnt - entry.totalRead.load();
        if (remaining < kShortReceiveSamples) {
            ask = remaining == 0 ? 0 : static_cast<int>(remaining * 2u - state.carried);
        }
    }
    const int n = platform::Recv(entry.skt, entry.rxBuf + state.carried, ask);
    if (n < 0) return Received::kFailed;
    entry.retryCnt = 0;
    if (n == 0) return Received::kClosed;
    const uint32_t bytes = state.carried + static_cast<uint32_t>(n);
    const uint32_t words = bytes / 2u;
    if (!packetMode) {
        state.carried = bytes % 2u;
        if (words == 0) {
            Reset(entry.rxTimer);  // one byte: the stream lives, its sample is not whole yet
            return Received::kHalfSample;
        }
    }

    if (!entry.hasData) {
        if (!entry.fileOpened) {
            entry.fileOpened = true;
            entry.ChangeTimeStamp();
            Reset(entry.fileTimer);
        }
        entry.hasData = true;
    }

    const uint32_t counted = packetMode ? 1u : words;
    const uint32_t total = entry.totalRead.fetch_add(counted) + counted;
    state.samples += words;
    // A packet of a single byte holds no word; only receives of words are acknowledged.
    if (words > 0) SendAcknowledgement(entry.skt, words);

    if (packetMode && entry.dataFile)
        entry.dataFile->WriteBytes(entry.rxBuf, static_cast<uint32_t>(n));

    const double ageMs = ElapsedMs(entry.fileTimer);
    bool fileDue =
        ageMs >= static_cast<double>(static_cast<int64_t>(entry.fileMinutes) * kMsPerMinute);
    if (entry.dataFile && entry.dataFile->refused) {
        if (!state.refusedSeen) {
            state.refusedSeen = true;
            state.refusedTimer.Reset();
        } else if (state.refusedTimer.ElapsedMs() >= kRefusedRetryMs) {
            fileDue = true;
        }
    }
    if (packetMode) {
        if (fileDue) entry.ChangeTimeStamp();  // the new file begins with the next packet
    } else {
        if (!fileDue) {
            WriteSamples(entry, 0, words);
        } else {
            AlignedFileChange(entry, words, state.samples, total);
        }
        if (entry.dataFile) state.ageFlush.Wrote(*entry.dataFile, ageMs);
    }
    if (entry.dataFile && !entry.dataFile->refused) state.refusedSeen = false;
    if (state.carried != 0) entry.rxBuf[0] = entry.rxBuf[2u * words];

    Reset(entry.rxTimer);
    return Received::kData;
}

// After the host stopped the scan and the acquisition, what the module had already sent
// is still on its way. It belongs to the stopped acquisition: it is received, counted,
// acknowledged and written to the stopped acquisition's file like any other receive, until
// the connection has been quiet for the stream's own cadence (StreamCadence), within a
// bound, so that the next acquisition begins with its own scan's first sample. Quiet time
// is only the time this thread spent waiting in its polls: a thread that was not run for a
// while has not seen the connection quiet meanwhile.
constexpr double kDrainLimitMs = 2500.0;

void DrainStoppedScan(OrvaneLogger& entry, StreamState& state) {
    HiResTimer since;
    const double quietMs = state.cadence.QuietWindowMs();
    double waitedMs = 0.0;
    while (since.ElapsedMs() < kDrainLimitMs && waitedMs < quietMs) {
        const int askMs = static_cast<int>(quietMs - waitedMs) + 1;
        const int waitMs = askMs < 10 ? askMs : 10;
        HiResTimer poll;
        const int ready = platform::PollReadableWithin(entry.skt, waitMs);
        if (ready < 0) return;
        if (ready == 0) {
            // Counted up to what was asked: beyond that the thread was not running.
            const double polled = poll.ElapsedMs();
            waitedMs += polled < waitMs ? polled : static_cast<double>(waitMs);
            continue;
        }
        const Received outcome = ReceiveOnce(entry, state);
        if (outcome == Received::kClosed || outcome == Received::kFailed) return;
        waitedMs = 0.0;
    }
}

// The wait of this pass's readiness poll: the process-wide waiting poll, if set, but never
// past the moment the no-data limit is reached, so that the limits end an acquisition when
// they would without the wait.
int32_t PollWaitMs(const OrvaneLogger& entry) {
    const int32_t wait = orvane::DataPollWaitMs();
    if (wait == 0 || !entry.hasData || entry.trigMode == kNoTimeLimitMode) return wait;
    const double limitMs =
        static_cast<double>(static_cast<int64_t>(entry.noDataTimeout) * kMsPerNoDataUnit);
    const double leftMs = limitMs - ElapsedMs(entry.rxTimer);
    if (leftMs <= 0.0) return 0;
    return leftMs < static_cast<double>(wait) ? static_cast<int32_t>(leftMs) + 1 : wait;
}

}  // namespace

void OrvaneLogger::RunThread() {
    char message[256];
    StreamState state;
    bool endedHere = false;

    while (running.load()) {
        if (!orvane::IsDataAvailableWithin(skt, PollWaitMs(*this))) {
            if (state.ageFlush.Waiting() && dataFile)
                state.ageFlush.Idle(*dataFile, ElapsedMs(fileTimer));
            endedHere = NoDataStep(*this) || endedHere;
            continue;
        }
        const Received outcome = ReceiveOnce(*this, state);
        if (outcome == Received::kFailed || outcome == Received::kClosed) {
            std::snprintf(message, sizeof message,
                          outcome == Received::kFailed
                              ? "IsDataAvailable but data <0 trigMode %lu,totalRead %lu"
                              : "IsDataAvailable but no data read trigMode %lu,totalRead %lu",
                          Unsigned(trigMode), Unsigned(totalRead.load()));
            EndAcquisition(*this, "Finish Stop", message);
            endedHere = true;
            continue;
        }
        if (outcome != Received::kData) continue;
        state.cadence.Saw(rxTimer ? rxTimer->NowMs() : 0.0);

        const uint32_t countNow = totalRead.load();
        if (targetCnt != 0 && (trigMode <= 2 || trigMode == orvane::protocol::kPacketMode) &&
            !continuous && countNow >= targetCnt) {
            std::snprintf(message, sizeof message, "trigMode %lu,totalRead %lu", Unsigned(trigMode),
                          Unsigned(countNow));
            orvane::LogLine("Finish Stop", message);
            running.store(false);
            endedHere = true;
        }
    }
    // Only a stop that the host asked for with StopLogger, after stopping the module's
    // scan, waits for the rest of that scan; an acquisition that ended by itself has none.
    if (!endedHere && hThread && hThread->drainOnStop.load()) DrainStoppedScan(*this, state);
    // A file left open for Stop (target reached, or the host ended the acquisition) holds
    // nothing in memory once the thread is gone; a file closed by the stop sequence has no
    // stream left to write.
    if (dataFile) dataFile->Flush();
}
