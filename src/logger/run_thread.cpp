// The acquisition thread's body: polls the data connection, receives the sample stream,
// acknowledges and counts every receive and hands it to the writer thread through the
// write queue (deciding there where files change, on whole scans), and ends the
// acquisition at the target, at the end of the stream or after a time without data. The
// disk is the writer's alone: a write that stalls holds up receiving only once the queue
// is full.
#include <cstdio>

#include "OrvaneLogger/OrvaneLogger.hpp"
#include "OrvaneLogger/frame.hpp"
#include "OrvaneLogger/protocol.hpp"
#include "frame/hires_timer.h"
#include "frame/log.h"
#include "frame/poll_wait.h"
#include "logger/acknowledgement.h"
#include "logger/acquisition_thread.h"
#include "logger/file_split.h"
#include "logger/sample_file_change.h"
#include "logger/sample_tap.h"
#include "logger/sample_writer.h"
#include "logger/stream_cadence.h"
#include "logger/write_queue.h"
#include "platform/platform.h"

namespace platform = orvane::platform;
using orvane::logger::WriteQueue;
using orvane::logger::WriteRecord;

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
// While the queue is full, the thread looks at its stop flag this often.
constexpr int32_t kRoomWaitMs = 10;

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

// What the receives of one acquisition carry from one to the next, and where they go.
struct StreamState {
    StreamState(WriteQueue& q, std::atomic<bool>& refused, QueueWaits& waits,
                orvane::logger::FileSplits& s)
        : queue(q), queueWaits(waits), fileRefused(refused), splits(s) {}

    WriteQueue& queue;
    QueueWaits& queueWaits;
    // Set by the writer while the current file refuses data.
    std::atomic<bool>& fileRefused;
    // The size limit and the host's asked-for changes.
    orvane::logger::FileSplits& splits;
    // Bytes queued for the current file, for the size limit.
    uint64_t fileBytes = 0;
    // TCP may cut the stream anywhere, also inside a sample: outside packet mode a byte
    // whose partner has not arrived yet moves to the front of the buffer and the next
    // receive lands behind it, so samples stay whole and in order.
    uint32_t carried = 0;
    uint64_t samples = 0;  // samples since Start, for the scan position of a file change
    // Since when the current file refuses data; a fresh file is tried once this is due.
    HiResTimer refusedTimer;
    bool refusedSeen = false;
    // How often the module sends, for the quiet time of the drain after a stop.
    orvane::logger::StreamCadence cadence;
};

// The stop sequence of an acquisition that ends on the thread's side: the message (if
// any), the flag, a pause, and the close of the sample file (by the writer, after all
// that was received before).
void EndAcquisition(OrvaneLogger& entry, StreamState& state, const char* label,
                    const char* message) {
    if (label != nullptr) orvane::LogLine(label, message);
    entry.running.store(false);
    platform::SleepMs(kStopPauseMs);
    state.queue.PushMark(WriteRecord::kClose);
}

// Nothing to read (true when that ended the acquisition): before the first packet, and in trigger
// mode 1, the thread waits without limit; otherwise one limit ends a complete acquisition, and
// twelve consecutive limits end one that is short of its target.
bool NoDataStep(OrvaneLogger& entry, StreamState& state) {
    if (!entry.hasData || entry.trigMode == kNoTimeLimitMode) return false;
    const double idleMs = ElapsedMs(entry.rxTimer);
    if (idleMs < static_cast<double>(static_cast<int64_t>(entry.noDataTimeout) * kMsPerNoDataUnit))
        return false;
    if (entry.totalRead.load() >= entry.targetCnt) {
        EndAcquisition(entry, state, nullptr, nullptr);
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
    EndAcquisition(entry, state, "RunThread has data wait timeout", message);
    return true;
}

enum class Received { kData, kHalfSample, kClosed, kFailed };

// The receive's samples into the acquisition's ring of live samples, when it has one: the
// ring of the thread record that Start made for this entry (a record whose thread was
// joined has no owner any more).
void CopyToTap(const OrvaneLogger& entry, uint32_t words) {
    const AcquisitionThread* record = entry.hThread.get();
    if (record != nullptr && record->owner == &entry && record->tap)
        record->tap->Append(entry.rxBuf, words, orvane::logger::HostTimeNs());
}

// Why the current file is due for a change at this receive of `bytes`, or kFileNone: the
// host asked for a new file, the receive would take it past its size limit, it reached its
// age limit, or it has refused data for a while.
orvane::logger::FileReason FileDue(OrvaneLogger& entry, StreamState& state, uint32_t bytes) {
    using orvane::logger::FileReason;
    const bool aged = ElapsedMs(entry.fileTimer) >=
                      static_cast<double>(static_cast<int64_t>(entry.fileMinutes) * kMsPerMinute);
    bool refusedDue = false;
    if (state.fileRefused.load()) {
        if (!state.refusedSeen) {
            state.refusedSeen = true;
            state.refusedTimer.Reset();
        } else if (state.refusedTimer.ElapsedMs() >= kRefusedRetryMs) {
            refusedDue = true;
        }
    } else {
        state.refusedSeen = false;
    }
    const uint64_t limit = state.splits.LimitBytes();
    if (state.splits.Asked()) return FileReason::kFileCommand;
    if (limit != 0 && state.fileBytes + bytes > limit) return FileReason::kFileSize;
    if (aged) return FileReason::kFileAge;
    if (refusedDue) return FileReason::kFileRefused;
    return FileReason::kFileNone;
}

// One receive, with all that follows from it: counted, acknowledged, queued for the
// writer with the file change it makes. The caller has seen the socket readable and the
// queue with room for a whole receive.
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

    WriteRecord record;
    if (!entry.hasData) {
        if (!entry.fileOpened) {
            // The writer opens the first file; the acknowledgement does not wait for it.
            entry.fileOpened = true;
            record.openFirst = true;
            record.time = platform::GetLocalTime();
            Reset(entry.fileTimer);
            state.fileBytes = 0;
            // A new file asked for before the first one begins is that first file.
            state.splits.AskTaken();
        }
        entry.hasData = true;
    }

    const uint32_t counted = packetMode ? 1u : words;
    record.total = entry.totalRead.fetch_add(counted) + counted;
    state.samples += words;
    record.samples = state.samples;
    record.words = words;
    record.bytes = packetMode ? static_cast<uint32_t>(n) : 2u * words;
    // A packet of a single byte holds no word; only receives of words are acknowledged.
    if (words > 0) orvane::logger::SendAcknowledgement(entry.skt, words);

    const orvane::logger::FileReason reason = FileDue(entry, state, record.bytes);
    record.fileDue = reason != orvane::logger::kFileNone;
    record.reason = reason;
    if (record.fileDue &&
        orvane::logger::FileChangeTakesPlace(packetMode, entry.chCnt, state.samples, words)) {
        // The new file is named for this receive and its age counts from here; it holds
        // the samples of the scan this receive ends inside (a packet goes to the old file).
        record.time = platform::GetLocalTime();
        Reset(entry.fileTimer);
        state.refusedSeen = false;
        if (reason == orvane::logger::kFileCommand) state.splits.AskTaken();
        state.fileBytes =
            packetMode ? 0u : 2u * orvane::logger::ScanRemainder(entry.chCnt, state.samples);
    } else {
        state.fileBytes += record.bytes;
    }
    state.queue.PushData(entry.rxBuf, record);
    CopyToTap(entry, words);
    if (state.carried != 0) entry.rxBuf[0] = entry.rxBuf[2u * words];

    Reset(entry.rxTimer);
    return Received::kData;
}

// The end of one wait for room: its time counted, and one log line for it, since meanwhile
// the module's buffer took what the host did not (and loses what it cannot hold).
void EndRoomWait(StreamState& state, const HiResTimer& waited, uint64_t countedUs) {
    const double ms = waited.ElapsedMs();
    const uint64_t us = static_cast<uint64_t>(ms * 1000.0);
    if (us > countedUs) state.queueWaits.waitedUs.fetch_add(us - countedUs);
    char text[200];
    std::snprintf(text, sizeof text,
                  "receiving waited %.0f ms for room in the write queue of %zu bytes: the disk "
                  "was slower than the stream (wait %lu)",
                  ms, state.queue.capacity(),
                  static_cast<unsigned long>(state.queueWaits.episodes.load()));
    orvane::LogLine("RunThread", text);
}

// Waits for room in the queue for one whole receive while the acquisition runs. The time
// spent waiting is the disk's, not the stream's: the no-data limit starts again after it.
// Each wait is counted (QueueWaits), its time as it goes.
bool WaitForRoom(OrvaneLogger& entry, StreamState& state) {
    if (state.queue.WaitForRoom(OrvaneLogger::kMaxReceive, 0)) return true;
    state.queueWaits.episodes.fetch_add(1);
    HiResTimer waited;
    uint64_t countedUs = 0;
    while (!state.queue.WaitForRoom(OrvaneLogger::kMaxReceive, kRoomWaitMs)) {
        const uint64_t us = static_cast<uint64_t>(waited.ElapsedMs() * 1000.0);
        state.queueWaits.waitedUs.fetch_add(us - countedUs);
        countedUs = us;
        if (!entry.running.load()) {
            EndRoomWait(state, waited, countedUs);
            return false;
        }
    }
    EndRoomWait(state, waited, countedUs);
    Reset(entry.rxTimer);
    return true;
}

// After the host stopped the scan and the acquisition, what the module had already sent
// is still on its way. It belongs to the stopped acquisition: it is received, counted,
// acknowledged and written to the stopped acquisition's file like any other receive, until
// the connection has been quiet for the stream's own cadence (StreamCadence), within a
// bound, so that the next acquisition begins with its own scan's first sample. Quiet time
// is only the time this thread spent waiting in its polls: a thread that was not run for a
// while has not seen the connection quiet meanwhile.
//
// Where the module told its count of the stopped scan, the drain ends as soon as that many
// samples have arrived (at once, when they all have); short of it, it waits for a quiet
// second, so a tail that TCP sends again after a lost segment (a few hundred milliseconds
// late) still goes to the stopped acquisition, and a module that lost samples (its count
// holds what it could not send) costs that second.
constexpr double kDrainLimitMs = 2500.0;
constexpr double kCountedQuietMs = 1000.0;

void DrainStoppedScan(OrvaneLogger& entry, StreamState& state, int64_t target) {
    HiResTimer since;
    const bool counted = target >= 0;
    const double quietMs = counted ? kCountedQuietMs : state.cadence.QuietWindowMs();
    double waitedMs = 0.0;
    while (since.ElapsedMs() < kDrainLimitMs && waitedMs < quietMs) {
        if (counted && state.samples >= static_cast<uint64_t>(target)) return;
        // A full queue holds the drain without counting as quiet time (the writer frees it).
        if (!state.queue.WaitForRoom(OrvaneLogger::kMaxReceive, 1)) continue;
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

// Receives, acknowledges and queues until the acquisition ends; true when it ended here
// (target, closed connection, full disk) rather than by the host's stop.
bool AcquireUntilTheEnd(OrvaneLogger& entry, StreamState& state,
                        orvane::logger::WriterFailure& failure) {
    char message[256];
    bool endedHere = false;
    while (entry.running.load()) {
        if (failure.stopped()) {
            // The files cannot take more (a full disk): the acquisition ends here.
            char reason[512];
            failure.Get(reason, sizeof reason);
            std::snprintf(message, sizeof message, "the files take no more data: %.200s", reason);
            EndAcquisition(entry, state, "Finish Stop", message);
            endedHere = true;
            continue;
        }
        if (!WaitForRoom(entry, state)) break;
        if (!orvane::IsDataAvailableWithin(entry.skt, PollWaitMs(entry))) {
            endedHere = NoDataStep(entry, state) || endedHere;
            continue;
        }
        const Received outcome = ReceiveOnce(entry, state);
        if (outcome == Received::kFailed || outcome == Received::kClosed) {
            std::snprintf(message, sizeof message,
                          outcome == Received::kFailed
                              ? "IsDataAvailable but data <0 trigMode %lu,totalRead %lu"
                              : "IsDataAvailable but no data read trigMode %lu,totalRead %lu",
                          Unsigned(entry.trigMode), Unsigned(entry.totalRead.load()));
            EndAcquisition(entry, state, "Finish Stop", message);
            endedHere = true;
            continue;
        }
        if (outcome != Received::kData) continue;
        state.cadence.Saw(entry.rxTimer ? entry.rxTimer->NowMs() : 0.0);

        const uint32_t countNow = entry.totalRead.load();
        if (entry.targetCnt != 0 &&
            (entry.trigMode <= 2 || entry.trigMode == orvane::protocol::kPacketMode) &&
            !entry.continuous && countNow >= entry.targetCnt) {
            std::snprintf(message, sizeof message, "trigMode %lu,totalRead %lu",
                          Unsigned(entry.trigMode), Unsigned(countNow));
            orvane::LogLine("Finish Stop", message);
            entry.running.store(false);
            endedHere = true;
        }
    }
    return endedHere;
}

// The writer thread's entry.
void WriterMain(void* argument) {
    static_cast<orvane::logger::SampleWriter*>(argument)->Run();
}

}  // namespace

void OrvaneLogger::RunThread() {
    // The queue is the thread record's, made ready by Start; a thread run without one (the
    // entry function called by a host) makes its own.
    WriteQueue ownQueue;
    orvane::logger::WriterHealth ownHealth;
    std::atomic<bool> ownRefused{false};
    QueueWaits ownWaits;
    orvane::logger::WriterFailure ownFailure;
    AcquisitionThread* record = hThread.get();
    WriteQueue& queue = record ? record->queue : ownQueue;
    if (queue.capacity() == 0 && !queue.Allocate(AcquisitionThread::QueueBytesFor(*this),
                                                 AcquisitionThread::kMinQueueBytes)) {
        orvane::LogLine("OrvaneLogger", "RunThread: no memory for the write queue, not logging");
        running.store(false);
        return;
    }
    std::atomic<bool>& refused = record ? record->fileRefused : ownRefused;
    refused.store(false);
    orvane::logger::WriterFailure& failure = record ? record->writerFailure : ownFailure;
    orvane::logger::FileSplits ownSplits;
    orvane::logger::FileSplits& splits = record ? record->splits : ownSplits;
    orvane::logger::SampleWriter writer(*this, queue, record ? record->health : ownHealth, refused,
                                        failure, splits);
    platform::Thread* writerThread = platform::StartThread(&WriterMain, &writer);
    if (writerThread == nullptr) {
        orvane::LogLine("OrvaneLogger", "RunThread: the writer thread could not be created");
        running.store(false);
        return;
    }

    StreamState state(queue, refused, record ? record->queueWaits : ownWaits, splits);
    const bool endedHere = AcquireUntilTheEnd(*this, state, failure);
    // Only a stop that the host asked for with StopLogger, after stopping the module's
    // scan, waits for the rest of that scan; an acquisition that ended by itself has none.
    if (!endedHere && hThread && hThread->drainOnStop.load())
        DrainStoppedScan(*this, state, hThread->drainTarget.load());
    // The writer writes all that was queued, flushes a file left open for Stop (target
    // reached, or the host ended the acquisition), and ends; the thread waits for it, so
    // that the files are complete once the acquisition thread has ended.
    queue.PushMark(WriteRecord::kEnd);
    platform::JoinAndRelease(writerThread);
}
