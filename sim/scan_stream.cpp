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
            m_.sentInScan = sentInScan;
        }
        // A host that stops reading cannot hold the stream: a send that makes no progress is
        // given up once the scan is to end.
        return connection_->socket.SendAll(bytes.data(), bytes.size(),
                                           [this] { return ShouldEnd(); });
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
            const auto before = Clock::now();
            if (!Pause(fired.stallMs)) return false;
            *scheduleStart += Clock::now() - before;
        }
        if (fired.singleByte) {
            Drain();
            Send(nextByte, 0, SentInScan());
            return false;
        }
        if (fired.close || fired.reset) {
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

    // The stream bytes that are due at `now` when the schedule started at `start`.
    uint64_t DueBytes(Clock::time_point start, Clock::time_point now) const {
        const double seconds = std::chrono::duration<double>(now - start).count();
        const double scans = std::floor(seconds * static_cast<double>(plan_.sampleRate));
        const double bytes = scans * static_cast<double>(plan_.chCnt) * 2.0;
        return bytes >= 1.8e19 ? kEnd : static_cast<uint64_t>(bytes);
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

    void StreamSamples() {
        const uint64_t endByte = plan_.limited ? 2ull * plan_.targetCnt : kEnd;
        uint64_t position = 0;  // stream bytes sent in this scan
        Clock::time_point scheduleStart = Clock::now();
        Clock::time_point lastSend = scheduleStart;
        bool odd = false;
        const std::string period = StreamPeriod(plan_.chCnt);
        std::string segment;
        while (position < endByte) {
            if (position % 2 == 0) {
                std::string nextByte;
                AppendStreamBytes(nextByte, plan_.chCnt, position, 1);
                const Clock::time_point before = scheduleStart;
                if (!ApplyKnobs(position / 2, nextByte, &odd, &scheduleStart)) return;
                lastSend += scheduleStart - before;  // a stall is not a wait to flush after
            }
            if (ShouldEnd()) return;

            // Segments end at the target and at every knob point; one that begins inside a
            // sample (after an odd segment) first carries the rest of that sample.
            const uint64_t aligned = position + (position & 1);
            const uint64_t knob = NextKnobAfter(position / 2);
            const uint64_t stop = std::min(endByte, knob >= kEnd / 2 ? kEnd : 2 * knob);
            const auto now = Clock::now();
            uint64_t size = 0;
            if (m_.fast) {
                size = std::min(stop - aligned, kFastSegment);
            } else {
                const uint64_t due = std::min(stop, DueBytes(scheduleStart, now));
                if (due > aligned) {
                    const uint64_t unsent = due - aligned;
                    if (due == stop) {
                        size = unsent;
                    } else if (unsent >= kTcpPacket) {
                        size = std::min(unsent / kTcpPacket * kTcpPacket, kLargestSegment);
                    } else if (now - lastSend >= kFlushAfter) {
                        size = unsent;
                    }
                }
            }
            const bool onlyTheRest = (position & 1) && aligned == stop;
            if (size == 0 && !onlyTheRest) {
                const auto packetDue = TimeDue(scheduleStart, std::min(stop, aligned + kTcpPacket));
                const auto flushDue =
                    std::max(TimeDue(scheduleStart, aligned + 1), lastSend + kFlushAfter);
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
            if (!Send(segment, 0, end / 2, end == endByte)) return;
            position = end;
            lastSend = Clock::now();
            if (odd) {
                odd = false;
                Drain();
            }
        }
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
};

}  // namespace

void Module::Impl::StartScan() {
    std::lock_guard<std::mutex> startLock(scanStart);
    if (stopping) return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A scan that still sends goes on; "~01S" does not restart it. One that has sent its
        // target is only ending: the start waits for that below and is never lost.
        if (scanActive && !scanStreamDone) return;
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
        if (scanActive) scanStopRequested = true;
    }
    changed.notify_all();
    // The stop is answered once the stream has ended: every byte the scan sent is on its
    // way before the host hears that the scan stopped.
    if (scanThread.joinable()) scanThread.join();
}

}  // namespace orvane::sim
