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
#include "logger/age_flush.h"
#include "logger/binary_file.h"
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

// Nothing to read: before the first packet, and in trigger mode 1, the thread waits
// without limit; otherwise one limit ends a complete acquisition, and twelve consecutive
// limits end one that is short of its target.
void NoDataStep(OrvaneLogger& entry) {
    if (!entry.hasData || entry.trigMode == kNoTimeLimitMode) return;
    const double idleMs = ElapsedMs(entry.rxTimer);
    if (idleMs < static_cast<double>(static_cast<int64_t>(entry.noDataTimeout) * kMsPerNoDataUnit))
        return;
    if (entry.totalRead.load() >= entry.targetCnt) {
        EndAcquisition(entry, nullptr, nullptr);
        return;
    }
    if (entry.retryCnt <= kMaxRetries) {
        Reset(entry.rxTimer);
        ++entry.retryCnt;
        platform::SleepMs(kRetryPauseMs);
        return;
    }
    char message[256];
    std::snprintf(message, sizeof message,
                  "job  no Data timeout %lu  ticks %lf, samplerate %lu,  total %lu, retryCnt %d",
                  Unsigned(entry.noDataTimeout), idleMs, Unsigned(entry.sampleRate),
                  Unsigned(entry.totalRead.load()), static_cast<int>(entry.retryCnt));
    EndAcquisition(entry, "RunThread has data wait timeout", message);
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
    // TCP may cut the stream anywhere, also inside a sample: outside packet mode a byte
    // whose partner has not arrived yet moves to the front of the buffer and the next
    // receive lands behind it, so samples stay whole and in order.
    uint32_t carried = 0;
    uint64_t samples = 0;  // samples since Start, for the scan position of a file change
    orvane::logger::AgeFlush ageFlush;

    while (running.load()) {
        if (!orvane::IsDataAvailableWithin(skt, PollWaitMs(*this))) {
            if (ageFlush.Waiting() && dataFile) ageFlush.Idle(*dataFile, ElapsedMs(fileTimer));
            NoDataStep(*this);
            continue;
        }

        const bool packetMode = trigMode == orvane::protocol::kPacketMode;
        int ask = kMaxReceive;
        if (targetCnt != 0 && !packetMode) {
            const uint32_t remaining = targetCnt - totalRead.load();
            if (remaining < kShortReceiveSamples) {
                ask = remaining == 0 ? 0 : static_cast<int>(remaining * 2u - carried);
            }
        }
        const int n = platform::Recv(skt, rxBuf + carried, ask);
        if (n < 0) {
            std::snprintf(message, sizeof message,
                          "IsDataAvailable but data <0 trigMode %lu,totalRead %lu",
                          Unsigned(trigMode), Unsigned(totalRead.load()));
            EndAcquisition(*this, "Finish Stop", message);
            continue;
        }
        retryCnt = 0;
        if (n == 0) {
            std::snprintf(message, sizeof message,
                          "IsDataAvailable but no data read trigMode %lu,totalRead %lu",
                          Unsigned(trigMode), Unsigned(totalRead.load()));
            EndAcquisition(*this, "Finish Stop", message);
            continue;
        }
        const uint32_t bytes = carried + static_cast<uint32_t>(n);
        const uint32_t words = bytes / 2u;
        if (!packetMode) {
            carried = bytes % 2u;
            if (words == 0) {
                Reset(rxTimer);  // one byte: the stream lives, its sample is not whole yet
                continue;
            }
        }

        if (!hasData) {
            if (!fileOpened) {
                fileOpened = true;
                ChangeTimeStamp();
                Reset(fileTimer);
            }
            hasData = true;
        }

        const uint32_t counted = packetMode ? 1u : words;
        const uint32_t total = totalRead.fetch_add(counted) + counted;
        samples += words;
        // A packet of a single byte holds no word; only receives of words are acknowledged.
        if (words > 0) SendAcknowledgement(skt, words);

        if (packetMode && dataFile) dataFile->WriteBytes(rxBuf, static_cast<uint32_t>(n));

        const double ageMs = ElapsedMs(fileTimer);
        const bool fileDue =
            ageMs >= static_cast<double>(static_cast<int64_t>(fileMinutes) * kMsPerMinute);
        if (packetMode) {
            if (fileDue) ChangeTimeStamp();  // the new file begins with the next packet
        } else {
            if (!fileDue) {
                WriteSamples(*this, 0, words);
            } else {
                AlignedFileChange(*this, words, samples, total);
            }
            if (dataFile) ageFlush.Wrote(*dataFile, ageMs);
        }
        if (carried != 0) rxBuf[0] = rxBuf[2u * words];

        Reset(rxTimer);

        const uint32_t countNow = totalRead.load();
        if (targetCnt != 0 && (trigMode <= 2 || packetMode) && !continuous &&
            countNow >= targetCnt) {
            std::snprintf(message, sizeof message, "trigMode %lu,totalRead %lu", Unsigned(trigMode),
                          Unsigned(countNow));
            orvane::LogLine("Finish Stop", message);
            running.store(false);
        }
    }
    // A file left open for Stop (target reached, or the host ended the acquisition) holds
    // nothing in memory once the thread is gone; a file closed by the stop sequence has no
    // stream left to write.
    if (dataFile) dataFile->Flush();
}
