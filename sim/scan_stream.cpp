// The scan: "~01S" starts a thread that waits for a data connection and streams samples
// (or packets in packet mode) to it until the target, "~01Z", a fault knob or Stop.
#include <algorithm>
#include <cmath>

#include "sim/module_impl.h"
#include "sim/stream_bytes.h"

namespace orvane::sim {

namespace {

constexpr uint64_t kTcpPacket = 1460;
constexpr uint64_t kFastSegment = 20 * kTcpPacket;     // 29200 bytes, what the host asks for
constexpr uint64_t kLargestSegment = 44 * kTcpPacket;  // a paced stream catching up
constexpr auto kFlushAfter = std::chrono::milliseconds(200);
constexpr auto kDrainLimit = std::chrono::milliseconds(500);
constexpr auto kLongestWait = std::chrono::milliseconds(100);
constexpr uint64_t kEnd = std::numeric_limits<uint64_t>::max();
// After "~01Z", sends of the buffer's rest that make no progress are tried this often
// (50 ms each) before the rest is given up.
constexpr int kStopSendTries = 10;

class ScanStreamer {
public:
    ScanStreamer(Module::Impl& module, const ScanPlan& plan) : m_(module), plan_(plan) {}

    void Run() {
        connection_ = WaitForConnection();
        if (!connection_) return;
        if (plan_.packetMode) {
            StreamPackets();
        } else {
            StreamSamples();
        }
    }

private:
    // The newest data connection that is free for the stream; waits for one.
    std::shared_ptr<Connection> WaitForConnection() {
        std::unique_lock<std::mutex> lock(m_.mutex);
        std::shared_ptr<Connection> chosen;
        m_.changed.wait(lock, [&] {
            if (ShouldEndLocked()) return true;
            chosen = nullptr;
            for (const auto& connection : m_.connections) {
                const bool free = connection->kind == PortKind::kData && !connection->finished &&
                                  (connection->role == DataRole::kPending ||
                                   connection->role == DataRole::kStream) &&
                                  !connection->closeRequested && !connection->resetRequested;
                if (free && (!chosen || connection->order > chosen->order)) chosen = connection;
            }
            return chosen != nullptr;
        });
        if (ShouldEndLocked()) return nullptr;
        chosen->role = DataRole::kStream;
        return chosen;
    }

    bool ShouldEndLocked() const {
        return m_.stopping || m_.scanStopRequested || (connection_ && connection_->finished);
    }
    bool ShouldEnd() const {
        std::lock_guard<std::mutex> lock(m_.mutex);
        return ShouldEndLocked();
    }
    // The module stops or the connection is gone: nothing more can be sent.
    bool Ending() const {
        std::lock_guard<std::mutex> lock(m_.mutex);
        return m_.stopping || (connection_ && connection_->finished);
    }

    // Waits until `deadline`, or less when the scan must end or a knob changed.
    void WaitUntil(Clock::time_point deadline) {
        std::unique_lock<std::mutex> lock(m_.mutex);
        m_.changed.wait_until(lock, std::min(deadline, Clock::now() + kLongestWait),
                              [&] { return ShouldEndLocked(); });
    }

    // Pauses for `ms`; false when the scan must end meanwhile.
    bool Pause(int ms) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        std::unique_lock<std::mutex> lock(m_.mutex);
        return !m_.changed.wait_until(lock, deadline, [&] { return ShouldEndLocked(); });
    }

    // Waits (up to kDrainLimit) until the host has acknowledged all it was sent, so that
    // what comes next arrives in a receive of its own. A host that receives an odd number
    // of bytes acknowledges the whole words only, so each odd send lowers the count owed.
    void Drain() {
        const auto deadline = Clock::now() + kDrainLimit;
        std::unique_lock<std::mutex> lock(m_.mutex);
        m_.changed.wait_until(lock, deadline, [&] {
            const Connection& c = *connection_;
            return ShouldEndLocked() || c.wordsAcknowledged >= (c.bytesStreamed - c.oddSends) / 2;
        });
    }

    // Takes (and so disarms) the knobs whose point is `point`.
    FiredKnobs TakeKnobsAt(uint64_t point) {
        std::lock_guard<std::mutex> lock(m_.mutex);
        StreamKnobs& knobs = m_.streamKnobs;
        FiredKnobs fired;
        const auto take = [point](uint64_t& at) {
            if (at != point) return false;
            at = StreamKnobs::kOff;
            return true;
        };
        if (take(knobs.stallAt)) fired.stallMs = knobs.stallMs;
        fired.odd = take(knobs.oddAt);
        fired.singleByte = take(knobs.singleByteAt);
        fired.close = take(knobs.closeAt);
        fired.reset = take(knobs.resetAt);
        return fired;
    }

    // The first armed knob point after `point`, or kEnd.
    uint64_t NextKnobAfter(uint64_t point) const {
        std::lock_guard<std::mutex> lock(m_.mutex);
        const StreamKnobs& knobs = m_.streamKnobs;
        uint64_t next = kEnd;
        for (uint64_t at :
             {knobs.stallAt, knobs.oddAt, knobs.singleByteAt, knobs.closeAt, knobs.resetAt}) {
            if (at > point && at < next) next = at;
        }
        return next;
    }

    // `sentInScan` is what "~01N" answers from then on where the module acquires only what
    // it sends (fast streams, packets); paced sample streams count what they acquire.
    // `last`: the send completes the scan's target; the scan counts as done with it.
    bool Send(const std::string& bytes, uint64_t packets, uint64_t sentInScan, bool last = false) {
        {
            std::lock_guard<std::mutex> lock(m_.mutex);
            if (last) m_.scanStreamDone = true;
            // Counted before the send: the host may acknowledge bytes before the call returns.
            m_.bytesSent += bytes.size();
            m_.packetsSent += packets;
            // Kept to the records' bound: a host that never acknowledges holds none back.
            if (m_.unacknowledgedSends.size() >= Module::Impl::kMaxAckRecords)
                m_.unacknowledgedSends.pop_front();
            m_.unacknowledgedSends.emplace_back(m_.bytesSent / 2, Clock::now());
            connection_->bytesStreamed += bytes.size();
            connection_->oddSends += bytes.size() % 2;
            if (plan_.packetMode || m_.fast) m_.sentInScan = std::max(m_.sentInScan, sentInScan);
        }
        // A host that stops reading cannot hold the stream: a send that makes no progress is
        // given up once the scan is to end. Meanwhile the module goes on acquiring.
        int idle = 0;
        return connection_->socket.SendAll(bytes.data(), bytes.size(), [this, &idle] {
            Acquire(Clock::now());
            if (!ShouldEnd()) return false;
            // After "~01Z" the rest of the buffer is given a while to go out.
            return !stopSending_ || Ending() || ++idle >= kStopSendTries;
        });
    }

    // ---- The module's own buffer (sample streams) ----
    // The module acquires at its rate whether or not the host takes the data, into a buffer
    // of Options::bufferBytes that holds what it acquired and the host has not yet
    // acknowledged. A scan that does not fit is lost: it is never sent, and counted. The
    // host then receives the module's stream without the lost scans.

    // Acquires the scans due by `now` (up to the target) on a paced stream.
    void Acquire(Clock::time_point now) {
        if (m_.fast || acquisitionEnded_) return;
        std::lock_guard<std::mutex> lock(m_.mutex);
        m_.pacedStart = scheduleStart_;  // stalls move it
        const uint64_t due = std::min(endByte_, 2 * m_.ScheduledSamplesLocked(now));
        if (due <= acquiredBytes_) return;
        const uint64_t scanBytes = 2ull * plan_.chCnt;
        const uint64_t room = m_.bufferBytes > HeldLocked() ? m_.bufferBytes - HeldLocked() : 0;
        const uint64_t fresh = due - acquiredBytes_;
        const uint64_t keep = std::min(fresh, room / scanBytes * scanBytes);
        if (keep < fresh) LoseLocked(acquiredBytes_ + keep, due);
        keptBytes_ += keep;
        acquiredBytes_ = due;
        m_.sentInScan = acquiredBytes_ / 2;
        m_.largestBacklogWords = std::max(m_.largestBacklogWords, HeldLocked() / 2);
    }

    // A fast stream acquires what it sends.
    void AcquireSent(uint64_t end) {
        if (end <= acquiredBytes_) return;
        keptBytes_ += end - acquiredBytes_;
        acquiredBytes_ = end;
    }

    // Acquired and not yet acknowledged: what the module's buffer holds.
    uint64_t HeldLocked() const {
        const uint64_t acknowledged = 2 * connection_->wordsAcknowledged;
        return keptBytes_ > acknowledged ? keptBytes_ - acknowledged : 0;
    }

    // The stream bytes [begin, end) are lost.
    void LoseLocked(uint64_t begin, uint64_t end) {
        if (!m_.lostRanges.empty() && m_.lostRanges.back().second == begin / 2) {
            m_.lostRanges.back().second = end / 2;
        } else {
            m_.lostRanges.emplace_back(begin / 2, end / 2);
        }
        m_.samplesLost += (end - begin) / 2;
    }

    // The end of what can be sent from `*position` on without a gap; a position inside a
    // lost range moves past it first. The ranges are in stream order and do not touch.
    uint64_t SendableEnd(uint64_t* position) const {
        std::lock_guard<std::mutex> lock(m_.mutex);
        const auto& ranges = m_.lostRanges;
        auto next = std::upper_bound(ranges.begin(), ranges.end(), *position / 2,
                                     [](uint64_t sample, const std::pair<uint64_t, uint64_t>& r) {
                                         return sample < r.second;
                                     });
        if (next != ranges.end() && 2 * next->first <= *position) {
            *position = 2 * next->second;
            ++next;
        }
        return next == ranges.end() ? acquiredBytes_ : std::min(2 * next->first, acquiredBytes_);
    }

    // At "~01Z" the module stops acquiring and sends what its buffer still holds. A host
    // that takes nothing for a while does not hold it: what is left then is lost too.
    void SendTheRestAtStop(uint64_t position) {
        Acquire(Clock::now());
        acquisitionEnded_ = true;
        stopSending_ = true;
        const std::string period = StreamPeriod(plan_.chCnt);
        const uint64_t tailStart = HoldLateTail(position);
        bool sent = SendRange(period, &position, tailStart);
        if (sent && tailStart < kEnd) {
            AwaitLateTail();
            sent = SendRange(period, &position, kEnd);
        }
        std::lock_guard<std::mutex> lock(m_.mutex);
        m_.lateTailHeld = false;
        if (position >= acquiredBytes_) return;
        // Everything from `position` on is lost; the ranges lost in that span before are
        // part of the one range now.
        while (!m_.lostRanges.empty() && 2 * m_.lostRanges.back().first >= position) {
            m_.samplesLost -= m_.lostRanges.back().second - m_.lostRanges.back().first;
            m_.lostRanges.pop_back();
        }
        LoseLocked(position, acquiredBytes_);
    }

    // Sends the stream from `*position` up to `limit` (or what was acquired); false when a
    // send failed or the module is stopping.
    bool SendRange(const std::string& period, uint64_t* position, uint64_t limit) {
        std::string segment;
        while (!m_.stopping) {
            const uint64_t end = std::min({SendableEnd(position), *position + kFastSegment, limit});
            if (end <= *position) return true;
            segment.clear();
            AppendFromPeriod(segment, period, plan_.chCnt, *position, end - *position);
            if (!Send(segment, 0, end / 2, plan_.limited && end >= endByte_)) return false;
            *position = end;
        }
        return false;
    }

    // Where the late tail that the knob holds back begins (kEnd: none), taking the knob.
    uint64_t HoldLateTail(uint64_t position) {
        std::lock_guard<std::mutex> lock(m_.mutex);
        StreamKnobs& knobs = m_.streamKnobs;
        if (knobs.lateTailScans == 0) return kEnd;
        const uint64_t tailBytes = knobs.lateTailScans * 2ull * plan_.chCnt;
        knobs.lateTailScans = 0;
        tailWaitMs_ = knobs.lateTailMs;
        const uint64_t start = acquiredBytes_ > tailBytes ? acquiredBytes_ - tailBytes : 0;
        return std::max(start, position);
    }

    // The stop is answered meanwhile (StopScan waits for this); the tail goes out later
    // unless the module is stopping.
    void AwaitLateTail() {
        std::unique_lock<std::mutex> lock(m_.mutex);
        m_.lateTailHeld = true;
        m_.changed.notify_all();
        m_.changed.wait_for(lock, std::chrono::milliseconds(tailWaitMs_),
                            [this] { return m_.stopping.load(); });
    }

    void RequestClose(bool abortive) {
        {
            std::lock_guard<std::mutex> lock(m_.mutex);
            if (abortive) {
                connection_->resetRequested = true;
            } else {
                connection_->closeRequested = true;
            }
        }
        // An orderly close can wake the serving thread at once; a reset must not send a FIN
        // first, so the serving thread notices it within its short poll.
        if (!abortive) connection_->socket.Shutdown();
        m_.changed.notify_all();
    }

    // Acts on the knobs that fire at `point`; false when the stream ends there.
    bool ApplyKnobs(uint64_t point, const std::string& nextByte, bool* odd,
                    Clock::time_point* scheduleStart) {
        const FiredKnobs fired = TakeKnobsAt(point);
        if (fired.stallMs >= 0) {
            // The module acquires nothing while it stalls, also when the scan ends meanwhile.
            const auto before = Clock::now();
            {
                std::lock_guard<std::mutex> lock(m_.mutex);
                m_.pausedAtSet = true;
                m_.pausedAt = before;
                if (!plan_.packetMode && !m_.fast) {
                    // The acquisition stands at the stall's point (an armed stall held it
                    // there): the schedule is where that point is due now.
                    const uint64_t scan = point / plan_.chCnt;  // the whole scans before it
                    const double seconds = static_cast<double>(scan) / plan_.sampleRate + 1e-6;
                    *scheduleStart = before - std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>(seconds));
                    m_.pacedStart = *scheduleStart;
                }
            }
            const bool resumed = Pause(fired.stallMs);
            {
                std::lock_guard<std::mutex> lock(m_.mutex);
                *scheduleStart += Clock::now() - before;
                m_.pacedStart += Clock::now() - before;
                m_.pausedAtSet = false;
            }
            if (!resumed) return false;
        }
        if (fired.singleByte) {
            knobEnded_ = true;
            Drain();
            Send(nextByte, 0, SentInScan());
            return false;
        }
        if (fired.close || fired.reset) {
            knobEnded_ = true;
            if (fired.reset) Drain();
            RequestClose(fired.reset);
            return false;
        }
        if (fired.odd) *odd = true;
        return true;
    }

    uint64_t SentInScan() const {
        std::lock_guard<std::mutex> lock(m_.mutex);
        return m_.sentInScan;
    }

    // When at least `bytes` stream bytes are due.
    Clock::time_point TimeDue(Clock::time_point start, uint64_t bytes) const {
        const double bytesPerScan = static_cast<double>(plan_.chCnt) * 2.0;
        const double scans = std::ceil(static_cast<double>(bytes) / bytesPerScan);
        const double seconds = scans / static_cast<double>(plan_.sampleRate);
        if (seconds > 1e6) return Clock::now() + std::chrono::hours(1);
        return start +
               std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    }

    // The scan's schedule starts now; the module's books learn its pace.
    void BeginPacedScan() {
        scheduleStart_ = Clock::now();
        std::lock_guard<std::mutex> lock(m_.mutex);
        m_.pacedScan = true;
        m_.pacedStart = scheduleStart_;
        m_.pacedChannels = plan_.chCnt;
        m_.pacedRate = plan_.sampleRate;
        m_.pacedEndSample = endByte_ / 2;
    }

    // How much of the paced stream from `aligned` (a sample's start) goes out now, up to
    // `stop`: whole TCP packets of what is due, all that is due before a stop or a lost
    // range, or the rest once it waited kFlushAfter since the last send; 0 to wait.
    uint64_t PacedSegmentSize(uint64_t aligned, uint64_t stop, Clock::time_point now,
                              Clock::time_point lastSend) {
        Acquire(now);
        uint64_t probe = aligned;
        uint64_t sendable = SendableEnd(&probe);
        // Scans lost right after the rest of a sample: that byte goes alone first.
        if (probe != aligned) sendable = aligned;
        const bool gapAhead = sendable < acquiredBytes_;
        const uint64_t due = std::min(stop, sendable);
        if (due <= aligned) return 0;
        const uint64_t unsent = due - aligned;
        if (due == stop || gapAhead) return unsent;
        if (unsent >= kTcpPacket)
            return std::min(unsent / kTcpPacket * kTcpPacket, kLargestSegment);
        return now - lastSend >= kFlushAfter ? unsent : 0;
    }

    void StreamSamples() {
        endByte_ = plan_.limited ? 2ull * plan_.targetCnt : kEnd;
        uint64_t position = 0;  // stream bytes sent in this scan, lost ones included
        BeginPacedScan();
        Clock::time_point lastSend = scheduleStart_;
        bool odd = false;
        const std::string period = StreamPeriod(plan_.chCnt);
        std::string segment;
        while (position < endByte_) {
            if (!m_.fast && position % 2 == 0) {
                Acquire(Clock::now());
                SendableEnd(&position);  // past the scans that were lost
                if (position >= endByte_) break;
            }
            if (position % 2 == 0) {
                std::string nextByte;
                AppendStreamBytes(nextByte, plan_.chCnt, position, 1);
                const Clock::time_point before = scheduleStart_;
                if (!ApplyKnobs(position / 2, nextByte, &odd, &scheduleStart_)) break;
                lastSend += scheduleStart_ - before;  // a stall is not a wait to flush after
            }
            if (ShouldEnd()) break;

            // Segments end at the target, at every knob point and before every lost range;
            // one that begins inside a sample (after an odd segment) first carries the rest
            // of that sample.
            const uint64_t knob = NextKnobAfter(position / 2);
            const uint64_t stop = std::min(endByte_, knob >= kEnd / 2 ? kEnd : 2 * knob);
            const auto now = Clock::now();
            uint64_t size = 0;
            const uint64_t aligned = position + (position & 1);
            if (m_.fast) {
                size = std::min(stop - aligned, kFastSegment);
                AcquireSent(aligned + size);
            } else {
                size = PacedSegmentSize(aligned, stop, now, lastSend);
            }
            const bool onlyTheRest = (position & 1) && aligned == stop;
            if (size == 0 && !onlyTheRest) {
                const auto packetDue =
                    TimeDue(scheduleStart_, std::min(stop, aligned + kTcpPacket));
                const auto flushDue =
                    std::max(TimeDue(scheduleStart_, aligned + 1), lastSend + kFlushAfter);
                WaitUntil(std::min(packetDue, flushDue));
                continue;
            }
            uint64_t end = aligned + size;
            if (odd) {
                // One byte more, ending in the first byte of a sample; one byte less when
                // that would pass the next stop.
                end = end < stop ? end + 1 : end - 1;
                Drain();
            }
            segment.clear();
            AppendFromPeriod(segment, period, plan_.chCnt, position, end - position);
            if (!Send(segment, 0, end / 2, end == endByte_)) break;
            position = end;
            lastSend = Clock::now();
            if (odd) {
                odd = false;
                Drain();
            }
        }
        // "~01Z" (or the target) ends the acquisition; the buffer's rest still goes out.
        if (!Ending() && !knobEnded_) SendTheRestAtStop(position);
    }

    void StreamPackets() {
        Clock::time_point schedule = Clock::now();  // when packet 0 was due; stalls move it
        uint64_t k = 0;
        bool skipFirstByte = false;  // an odd send carried the first byte of packet k
        while (!plan_.limited || k < plan_.targetCnt) {
            std::string packet = ExpectedPacket(static_cast<uint32_t>(k));
            if (skipFirstByte) packet.erase(0, 1);
            bool odd = false;
            if (!ApplyKnobs(k, packet.substr(0, 1), &odd, &schedule)) return;
            if (ShouldEnd()) return;
            if (!m_.fast) {
                const auto due =
                    schedule +
                    std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double>(static_cast<double>(k) / plan_.sampleRate));
                if (Clock::now() < due) {
                    // Knobs at k have fired; re-arming them meanwhile waits for the next scan.
                    while (Clock::now() < due && !ShouldEnd()) WaitUntil(due);
                    if (ShouldEnd()) return;
                }
            }
            if (k > 0) Drain();
            skipFirstByte = false;
            if (odd && (!plan_.limited || k + 1 < plan_.targetCnt)) {
                packet += ExpectedPacket(static_cast<uint32_t>(k + 1)).substr(0, 1);
                skipFirstByte = true;
            }
            if (!Send(packet, 1, k + 1, plan_.limited && k + 1 == plan_.targetCnt)) return;
            ++k;
        }
    }

    Module::Impl& m_;
    const ScanPlan plan_;
    std::shared_ptr<Connection> connection_;
    // The sample stream's schedule and its acquisition, all in stream bytes.
    Clock::time_point scheduleStart_;  // when scan 0 was due; stalls move it
    uint64_t endByte_ = kEnd;          // the target's end
    uint64_t acquiredBytes_ = 0;       // acquired so far, lost scans included
    uint64_t keptBytes_ = 0;           // of those, what went into the buffer
    bool acquisitionEnded_ = false;    // "~01Z" or the target: nothing more is acquired
    bool stopSending_ = false;         // sending the buffer's rest after "~01Z"
    bool knobEnded_ = false;           // a fault knob ended the stream (close, reset, ...)
    int tailWaitMs_ = 0;               // how late the held-back tail goes out
};

}  // namespace

void Module::Impl::StartScan() {
    std::lock_guard<std::mutex> startLock(scanStart);
    if (stopping) return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A scan that still sends goes on; "~01S" does not restart it. One that has sent its
        // target is only ending: the start waits for that below and is never lost.
        if (scanActive && !scanStreamDone && !scanStopRequested) return;
    }
    if (scanThread.joinable()) scanThread.join();
    ScanPlan plan;
    int endHoldMs = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (stopping) return;
        scanActive = true;
        scanStreamDone = false;
        scanStopRequested = false;
        sentInScan = 0;
        lostRanges.clear();
        pacedScan = false;
        stopAtSet = false;
        pausedAtSet = false;
        ++scansStarted;
        plan.chCnt = static_cast<uint32_t>(std::max(state.chCnt, 1));
        plan.trigMode = state.trigMode;
        plan.sampleRate = std::max(state.sampleRate, int32_t{1});
        plan.targetCnt = state.targetCnt;
        plan.packetMode = state.trigMode == 8;
        plan.limited = state.targetCnt != 0 &&
                       (plan.packetMode || (state.trigMode >= 0 && state.trigMode <= 2));
        endHoldMs = streamKnobs.endHoldMs;
    }
    scanThread = std::thread([this, plan, endHoldMs] {
        ScanStreamer(*this, plan).Run();
        {
            std::lock_guard<std::mutex> lock(mutex);
            scanStreamDone = true;
        }
        if (endHoldMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(endHoldMs));
        {
            std::lock_guard<std::mutex> lock(mutex);
            scanActive = false;
        }
        changed.notify_all();
    });
}

void Module::Impl::StopScan() {
    std::lock_guard<std::mutex> startLock(scanStart);
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (scanActive && !scanStopRequested) {
            scanStopRequested = true;
            stopAtSet = true;
            stopAt = Clock::now();
        }
    }
    changed.notify_all();
    // The stop is answered once the stream has ended: every byte the scan sent is on its
    // way before the host hears that the scan stopped; a late tail held back goes later, and
    // the thread that sends it is joined by the next start.
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return !scanActive || lateTailHeld || stopping.load(); });
        if (lateTailHeld) return;
    }
    if (scanThread.joinable()) scanThread.join();
}

uint64_t Module::Impl::ScheduledSamplesLocked(Clock::time_point now) const {
    if (stopAtSet && stopAt < now) now = stopAt;
    if (pausedAtSet && pausedAt < now) now = pausedAt;
    if (now <= pacedStart) return 0;
    // A stall that is armed pauses the acquisition too: nothing past its point is acquired
    // before the stream has paused there.
    const uint64_t end = std::min(pacedEndSample, streamKnobs.stallAt);
    const double seconds = std::chrono::duration<double>(now - pacedStart).count();
    const double samples = std::floor(seconds * pacedRate) * pacedChannels;
    if (!(samples < static_cast<double>(end))) return end;
    return static_cast<uint64_t>(samples);
}

uint64_t Module::Impl::AcquiredInScanLocked() const {
    if (!pacedScan || fast) return sentInScan;
    return std::max(sentInScan, ScheduledSamplesLocked(Clock::now()));
}

}  // namespace orvane::sim
