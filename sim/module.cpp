// Module's public surface: start, stop, state, records and knobs.
#include "sim/module_impl.h"

namespace orvane::sim {

// Carries the module through its life and gives callers a locked view of it while its threads run.
// Start opens the listeners and their accepting threads; Stop wakes and joins the threads in the
// order in which they depend on each other. `lifecycle` serialises those two, while `mutex` guards
// the state, records and knobs shared with the connection and scan threads. Getters copy under
// that lock, and knob setters go through one helper that also notifies `changed`, on which the
// timed waits sleep.
double Module::Impl::ElapsedMs() const {
    return std::chrono::duration<double, std::milli>(Clock::now() - startTime).count();
}

// The predicate form of wait_for returns the predicate's value, so the negation gives true after a
// full sleep and false as soon as Stop sets `stopping`. Other notifications only make it test
// again. The caller must not hold `mutex`, which is locked here.
bool Module::Impl::SleepUnlessStopping(int ms) {
    std::unique_lock<std::mutex> lock(mutex);
    return !changed.wait_for(lock, std::chrono::milliseconds(ms),
                             [this] { return stopping.load(); });
}

namespace {

// Reads something of the module under its lock.
template <typename Read>
auto Locked(const Module::Impl& m, Read read) {
    std::lock_guard<std::mutex> lock(m.mutex);
    // The plain `auto` return type yields a value, never a reference, and it is built before the
    // guard unlocks. The caller therefore gets a consistent copy.
    return read(m);
}

}  // namespace

Module::Module(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

// A std::thread destroyed while joinable ends the program, so the threads must be joined before
// `impl_` goes. After an earlier Stop() this call does nothing.
Module::~Module() {
    Stop();
}

// Returns true at once when already running. On false, no listener is left open and the port
// options are as they were, because they are written only after the last step that can fail.
bool Module::Start() {
    Impl& m = *impl_;
    std::lock_guard<std::mutex> lifecycle(m.lifecycle);
    if (m.running) return true;
    const platform::Socket command =
        platform::TcpListen(m.options.address.c_str(), m.options.commandPort, 64);
    if (command < 0) return false;
    platform::Socket data = platform::kNoSocket;
    if (m.options.listenDataPort) {
        data = platform::TcpListen(m.options.address.c_str(), m.options.dataPort, 64);
        if (data < 0) {
            // No SharedSocket owns the command socket yet, so it has to be closed by hand.
            platform::CloseSocket(command);
            return false;
        }
        // Segments of a module on Ethernet: whole TCP packets of 1460 bytes reach the host.
        platform::SetMaxSegmentSize(data, 1460);
        m.options.dataPort = platform::LocalPort(data);
    }
    // A requested port 0 is replaced by the bound one for good: if 0 gave 50123, a Start() after
    // Stop() asks for 50123 again.
    m.options.commandPort = platform::LocalPort(command);
    // Still true from an earlier Stop(). It must be cleared before the threads start, as the
    // serving loops and SleepUnlessStopping end on it.
    m.stopping = false;
    m.startTime = Clock::now();
    m.commandListener = std::make_unique<SharedSocket>(command);
    m.commandAcceptor =
        std::thread([&m] { m.AcceptLoop(m.commandListener.get(), PortKind::kCommand); });
    if (data >= 0) {
        m.dataListener = std::make_unique<SharedSocket>(data);
        m.dataAcceptor = std::thread([&m] { m.AcceptLoop(m.dataListener.get(), PortKind::kData); });
    }
    m.running = true;
    return true;
}

// Records and counters stay readable after the stop; neither this nor a new Start() clears them.
void Module::Stop() {
    Impl& m = *impl_;
    std::lock_guard<std::mutex> lifecycle(m.lifecycle);
    if (!m.running) return;
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        // Set under `mutex` so that a waiter cannot test its predicate, miss the change and then
        // sleep through the notification.
        m.stopping = true;
        for (const auto& connection : m.connections) connection->socket.Shutdown();
    }
    m.changed.notify_all();
    // Only shut down here, not freed: the accepting threads hold raw pointers to the listeners
    // until they are joined.
    m.commandListener->Shutdown();
    if (m.dataListener) m.dataListener->Shutdown();
    if (m.commandAcceptor.joinable()) m.commandAcceptor.join();
    if (m.dataAcceptor.joinable()) m.dataAcceptor.join();
    {
        // Comes after the acceptors, which join their connection threads. A connection can start a
        // scan, so only now can no new scan thread appear behind this join.
        std::lock_guard<std::mutex> startLock(m.scanStart);
        if (m.scanThread.joinable()) m.scanThread.join();
    }
    m.commandListener.reset();
    m.dataListener.reset();
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        m.scanActive = false;
    }
    m.running = false;
}

// Takes `lifecycle`, so it waits for a Start() or Stop() in progress instead of reporting a
// half-done one.
bool Module::running() const {
    std::lock_guard<std::mutex> lifecycle(impl_->lifecycle);
    return impl_->running;
}

const Options& Module::options() const {
    return impl_->options;
}

ScanState Module::state() const {
    return Locked(*impl_, [](const Impl& m) { return m.state; });
}

// Replaces the whole state. After a state(), change, setState() sequence, the effect of a command
// executed in between is lost.
void Module::setState(const ScanState& state) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->state = state;
}

// Holds at most kMaxCommandRecords entries; later commands are executed but not added until
// clearRecords().
std::vector<CommandRecord> Module::commands() const {
    return Locked(*impl_, [](const Impl& m) { return m.commandRecords; });
}

std::vector<std::string> Module::commandLines() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    std::vector<std::string> lines;
    lines.reserve(impl_->commandRecords.size());
    for (const CommandRecord& record : impl_->commandRecords) lines.push_back(record.line);
    return lines;
}

std::vector<uint32_t> Module::acknowledgements() const {
    return Locked(*impl_, [](const Impl& m) { return m.ackRecords; });
}

std::vector<float> Module::acknowledgementDelaysMs() const {
    return Locked(*impl_, [](const Impl& m) { return m.ackDelaysMs; });
}

uint64_t Module::acknowledgedWords() const {
    return Locked(*impl_, [](const Impl& m) { return m.ackSum; });
}

uint64_t Module::wordsSent() const {
    // A word is two bytes, and an odd byte is rounded away: 7 bytes sent count as 3 words.
    return Locked(*impl_, [](const Impl& m) { return m.bytesSent / 2; });
}

uint64_t Module::packetsSent() const {
    return Locked(*impl_, [](const Impl& m) { return m.packetsSent; });
}

uint64_t Module::bytesSent() const {
    return Locked(*impl_, [](const Impl& m) { return m.bytesSent; });
}

// Both sides of acknowledgementsMatch() are zeroed under one lock, so the totals restart together.
// The scan, connection and identity counts and the lost ranges are kept.
void Module::clearRecords() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->commandRecords.clear();
    impl_->ackRecords.clear();
    impl_->unacknowledgedSends.clear();
    impl_->ackDelaysMs.clear();
    impl_->ackSum = 0;
    impl_->ackExceeded = false;
    impl_->bytesSent = 0;
    impl_->packetsSent = 0;
    impl_->samplesLost = 0;
    impl_->largestBacklogWords = 0;
}

// 2048 bytes sent need acknowledgements adding up to exactly 1024 words. `ackExceeded` is tested
// too, so totals that are level now do not hide an earlier excess. With nothing sent or
// acknowledged the answer is true.
bool Module::acknowledgementsMatch() const {
    return Locked(*impl_,
                  [](const Impl& m) { return !m.ackExceeded && m.ackSum == m.bytesSent / 2; });
}

// `words` is a total since the records were last cleared, not an amount still to come. The lock is
// released while waiting; false means the time ran out first.
bool Module::WaitForAcknowledged(uint64_t words, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    return impl_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [&] { return impl_->ackSum >= words; });
}

bool Module::streaming() const {
    return Locked(*impl_, [](const Impl& m) { return m.scanActive; });
}

// Returns true at once when no scan is active, also when none has begun yet, so a caller must
// first know that its scan has started.
bool Module::WaitStreamDone(int timeoutMs) const {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    return impl_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [&] { return !impl_->scanActive; });
}

uint64_t Module::scansStarted() const {
    return Locked(*impl_, [](const Impl& m) { return m.scansStarted; });
}

int Module::identityQueries() const {
    return Locked(*impl_, [](const Impl& m) { return m.identityQueries; });
}

int Module::identityRequests() const {
    return Locked(*impl_, [](const Impl& m) { return m.identityRequests; });
}

int Module::dataConnections() const {
    return Locked(*impl_, [](const Impl& m) { return m.dataConnections; });
}

int Module::commandConnections() const {
    return Locked(*impl_, [](const Impl& m) { return m.commandConnections; });
}

int Module::ignoredConnections() const {
    return Locked(*impl_, [](const Impl& m) { return m.ignoredConnections; });
}

int Module::rejectedConnections() const {
    return Locked(*impl_, [](const Impl& m) { return m.rejectedConnections; });
}

void Module::SetFast(bool fast) {
    // Atomic, so it is set without `mutex`, unlike the buffer size below.
    impl_->fast = fast;
    impl_->changed.notify_all();
}

void Module::SetBufferBytes(uint64_t bytes) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->bufferBytes = bytes;
}

uint64_t Module::samplesLost() const {
    return Locked(*impl_, [](const Impl& m) { return m.samplesLost; });
}

std::vector<std::pair<uint64_t, uint64_t>> Module::lostRanges() const {
    return Locked(*impl_, [](const Impl& m) { return m.lostRanges; });
}

uint64_t Module::largestBacklogWords() const {
    return Locked(*impl_, [](const Impl& m) { return m.largestBacklogWords; });
}

// ---- Knobs: every setter changes the knobs under the lock and wakes the waiters ----

namespace {

// `change` runs with `mutex` held and must not lock it again. PlanReply reads the knobs under the
// same lock, so a reply sees a setter's changes together or not at all. The notification comes
// after unlocking, so that woken threads can take the mutex.
template <typename Change>
void ChangeKnobs(Module::Impl& m, Change change) {
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        change(m.replyKnobs, m.streamKnobs);
    }
    m.changed.notify_all();
}

}  // namespace

void Module::SetReplyDelayMs(int ms) {
    ChangeKnobs(*impl_, [&](ReplyKnobs& r, StreamKnobs&) { r.delayMs = ms < 0 ? 0 : ms; });
}

// With {100, -1, 0} the first reply waits 100 ms, the second is dropped and the third goes at
// once. The fourth waits 100 ms again if `repeat` is set, else the plain reply delay. An empty
// list turns the sequence off.
void Module::SetReplyDelaySequence(const std::vector<int>& delaysMs, bool repeat) {
    ChangeKnobs(*impl_, [&](ReplyKnobs& r, StreamKnobs&) {
        r.delaySequence = delaysMs;
        // The old position may lie past the end of the new list, which would skip it entirely.
        r.nextDelay = 0;
        r.repeatDelays = repeat;
    });
}

// A count of 2 drops two replies and sends the third; 0 cancels. Anything below zero becomes -1,
// which PlanReply never counts down. Replies dropped by the delay sequence do not use up the
// count.
void Module::DropReplies(int count) {
    ChangeKnobs(*impl_,
                [&](ReplyKnobs& r, StreamKnobs&) { r.dropCount = count < -1 ? -1 : count; });
}

void Module::SplitNextReplies(int count, int gapMs) {
    ChangeKnobs(*impl_, [&](ReplyKnobs& r, StreamKnobs&) {
        r.splitCount = count < 0 ? 0 : count;
        // PlanReply uses a negative gap for "in one piece", so a negative argument must become 0
        // for the split to happen.
        r.splitGapMs = gapMs < 0 ? 0 : gapMs;
    });
}

void Module::SendSecondLineAfterNextReplies(int count, int gapMs, const std::string& rawBytes) {
    ChangeKnobs(*impl_, [&](ReplyKnobs& r, StreamKnobs&) {
        r.extraCount = count < 0 ? 0 : count;
        // Kept at 0 or above, since a negative gap in the reply plan means that no second line
        // follows.
        r.extraGapMs = gapMs < 0 ? 0 : gapMs;
        r.extraLine = rawBytes;
    });
}

void Module::SendLineBeforeNextReplies(int count, const std::string& rawBytes) {
    ChangeKnobs(*impl_, [&](ReplyKnobs& r, StreamKnobs&) {
        r.unsolicitedCount = count < 0 ? 0 : count;
        r.unsolicitedLine = rawBytes;
    });
}

// Calls queue up: each entry serves one reply, in order, and goes before any prefix override. A
// dropped reply leaves the queue untouched.
void Module::OverrideNextReply(const std::string& rawBytes) {
    ChangeKnobs(*impl_, [&](ReplyKnobs& r, StreamKnobs&) { r.nextReplies.push_back(rawBytes); });
}

// Stays in force for every matching command until cleared. The longest prefix wins: with "~0" and
// "~01" both set, the line "~01N" gets the reply of "~01".
void Module::OverrideReplyFor(const std::string& commandPrefix, const std::string& rawBytes) {
    ChangeKnobs(*impl_, [&](ReplyKnobs& r, StreamKnobs&) {
        for (auto& [prefix, raw] : r.prefixReplies) {
            if (prefix == commandPrefix) {
                raw = rawBytes;
                // Leaves only the lambda; ChangeKnobs still notifies the waiters.
                return;
            }
        }
        r.prefixReplies.emplace_back(commandPrefix, rawBytes);
    });
}

void Module::ClearOverrides() {
    ChangeKnobs(*impl_, [](ReplyKnobs& r, StreamKnobs&) {
        r.nextReplies.clear();
        r.prefixReplies.clear();
    });
}

void Module::IgnoreIdentity(bool on) {
    ChangeKnobs(*impl_, [&](ReplyKnobs& r, StreamKnobs&) { r.ignoreIdentity = on; });
}

// Turning it off also cancels what DropReplies() and IgnoreIdentity() had set, since it writes the
// same two knobs.
void Module::SetSilent(bool on) {
    ChangeKnobs(*impl_, [&](ReplyKnobs& r, StreamKnobs&) {
        r.dropCount = on ? -1 : 0;
        r.ignoreIdentity = on;
    });
}

// Not undone by ClearOverrides(), which covers command replies only; ResetFaults() removes it.
void Module::OverrideIdentity(const std::string& rawBytes) {
    ChangeKnobs(*impl_, [&](ReplyKnobs& r, StreamKnobs&) {
        r.identityOverridden = true;
        r.identityReply = rawBytes;
    });
}

// Works once, for the next command read on any command connection. That command is recorded but
// neither executed nor answered, and lines received along with it are discarded.
void Module::CloseCommandAfterNextCommand() {
    ChangeKnobs(*impl_, [](ReplyKnobs& r, StreamKnobs&) { r.closeAfterNextCommand = true; });
}

// Position 0 is a real value here and in the setters below, because "off" is the largest uint64_t.
void Module::StallStreamAfter(uint64_t samples, int stallMs) {
    ChangeKnobs(*impl_, [&](ReplyKnobs&, StreamKnobs& s) {
        s.stallAt = samples;
        s.stallMs = stallMs < 0 ? 0 : stallMs;
    });
}

void Module::OddByteSegmentAfter(uint64_t samples) {
    ChangeKnobs(*impl_, [&](ReplyKnobs&, StreamKnobs& s) { s.oddAt = samples; });
}

void Module::SendSingleByteAfter(uint64_t samples) {
    ChangeKnobs(*impl_, [&](ReplyKnobs&, StreamKnobs& s) { s.singleByteAt = samples; });
}

void Module::CloseDataAfter(uint64_t samples) {
    ChangeKnobs(*impl_, [&](ReplyKnobs&, StreamKnobs& s) { s.closeAt = samples; });
}

void Module::ResetDataAfter(uint64_t samples) {
    ChangeKnobs(*impl_, [&](ReplyKnobs&, StreamKnobs& s) { s.resetAt = samples; });
}

void Module::HoldStreamEndMs(int ms) {
    ChangeKnobs(*impl_, [&](ReplyKnobs&, StreamKnobs& s) { s.endHoldMs = ms < 0 ? 0 : ms; });
}

void Module::SendLateTailAtStop(uint64_t scans, int ms) {
    ChangeKnobs(*impl_, [&](ReplyKnobs&, StreamKnobs& s) {
        s.lateTailScans = scans;
        s.lateTailMs = ms < 0 ? 0 : ms;
    });
}

// Default-constructed knobs also restore defaults that are not zero, such as the 20 ms split gap
// and the stream positions at kOff. The scan state, records, fast mode and buffer size are
// untouched, and a reply already planned keeps its plan.
void Module::ResetFaults() {
    ChangeKnobs(*impl_, [](ReplyKnobs& r, StreamKnobs& s) {
        r = ReplyKnobs{};
        s = StreamKnobs{};
    });
}

}  // namespace orvane::sim
