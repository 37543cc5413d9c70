// The inside of Module, shared by the files that implement its parts: the listeners
// (accept_loop.cpp), the command service (command_connection.cpp), the data port
// (data_connection.cpp), the stream (scan_stream.cpp) and the public surface (module.cpp).
//
// Threads: one accepting thread per port, one thread per accepted connection, and one
// thread per running scan. Everything below `mutex` is guarded by it; `changed` is
// notified whenever something a waiter looks for has changed (an acknowledgement, the end
// of a scan, a closed connection, a knob, Stop).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sim/shared_socket.h"
#include "sim/sim.h"

namespace orvane::sim {

using Clock = std::chrono::steady_clock;

enum class PortKind { kCommand, kData };

// What a data-port connection turned out to be.
enum class DataRole {
    kPending,          // has sent nothing yet: a data connection the stream may use
    kStream,           // the stream was sent to it; what it sends are acknowledgements
    kIdentity,         // sent "01\r" and is answered
    kIdentityIgnored,  // sent "01\r" while identity answers are off
    kIgnored,          // sent something else first; never streamed to
};

struct Connection {
    Connection(platform::Socket s, PortKind portKind, uint64_t acceptOrder)
        : socket(s), kind(portKind), order(acceptOrder) {}

    SharedSocket socket;
    const PortKind kind;
    const uint64_t order;  // accept order over both ports, for "the newest"
    std::thread thread;    // started, joined and reaped by the port's accepting thread
    std::atomic<bool> finished{false};

    // Data port only, guarded by Impl::mutex.
    DataRole role = DataRole::kPending;
    bool closeRequested = false;  // the stream asks for an orderly close
    bool resetRequested = false;  // the stream asks for a reset
    uint64_t bytesStreamed = 0;   // stream bytes sent to this connection
    uint64_t oddSends = 0;        // sends of an odd size: each costs the host half a word
    uint64_t wordsAcknowledged = 0;
};

struct ReplyKnobs {
    int delayMs = 0;
    // Per-reply delays taken in turn before `delayMs` applies (-1: the reply is dropped);
    // with `repeatDelays` the sequence starts over at its end.
    std::vector<int> delaySequence;
    size_t nextDelay = 0;
    bool repeatDelays = false;
    int dropCount = 0;  // -1: all
    int splitCount = 0;
    int splitGapMs = 20;
    std::deque<std::string> nextReplies;
    std::vector<std::pair<std::string, std::string>> prefixReplies;
    bool closeAfterNextCommand = false;
    // Lines the module sends beside its replies: a second line `extraGapMs` after each of
    // the next `extraCount` replies (without holding the commands meanwhile), and a line
    // just before each of the next `unsolicitedCount` replies.
    int extraCount = 0;
    int extraGapMs = 0;
    std::string extraLine;
    int unsolicitedCount = 0;
    std::string unsolicitedLine;
    bool ignoreIdentity = false;
    bool identityOverridden = false;
    std::string identityReply;
};

struct StreamKnobs {
    static constexpr uint64_t kOff = std::numeric_limits<uint64_t>::max();
    uint64_t stallAt = kOff;
    int stallMs = 0;
    uint64_t oddAt = kOff;
    uint64_t singleByteAt = kOff;
    uint64_t closeAt = kOff;
    uint64_t resetAt = kOff;
    // How long the scan's thread takes to end once its stream has ended, as on a loaded core.
    int endHoldMs = 0;
    // At the next "~01Z": the last `lateTailScans` scans of the stopped scan are held back
    // and sent `lateTailMs` after the stop was answered, as TCP sends again a segment that
    // was lost. Fires once.
    uint64_t lateTailScans = 0;
    int lateTailMs = 0;
};

// The knobs that fire at one point of a stream.
struct FiredKnobs {
    int stallMs = -1;  // -1: no stall
    bool odd = false;
    bool singleByte = false;
    bool close = false;
    bool reset = false;
};

// A scan's settings, taken when it starts.
struct ScanPlan {
    uint32_t chCnt = 1;
    int trigMode = 0;
    int32_t sampleRate = 1;
    uint32_t targetCnt = 0;
    bool packetMode = false;
    bool limited = false;  // the scan ends at targetCnt
};

struct Module::Impl {
    explicit Impl(Options o)
        : options(std::move(o)), bufferBytes(options.bufferBytes), fast(options.fast) {}

    static constexpr size_t kMaxCommandRecords = 100000;
    static constexpr size_t kMaxAckRecords = 1u << 20;

    Options options;

    // Start and Stop.
    std::mutex lifecycle;
    bool running = false;
    std::atomic<bool> stopping{false};
    Clock::time_point startTime = Clock::now();
    std::unique_ptr<SharedSocket> commandListener, dataListener;
    std::thread commandAcceptor, dataAcceptor;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;

    ScanState state;
    ReplyKnobs replyKnobs;
    StreamKnobs streamKnobs;
    std::vector<std::shared_ptr<Connection>> connections;  // both ports
    uint64_t acceptCount = 0;

    // Records and counters.
    std::vector<CommandRecord> commandRecords;
    std::vector<uint32_t> ackRecords;
    // Sends not yet acknowledged in full: the stream word count at the end of each send and
    // when it was sent; and for each send acknowledged, how long that took (milliseconds).
    std::deque<std::pair<uint64_t, Clock::time_point>> unacknowledgedSends;
    std::vector<float> ackDelaysMs;
    uint64_t ackSum = 0;
    bool ackExceeded = false;
    uint64_t bytesSent = 0;
    uint64_t packetsSent = 0;
    uint64_t scansStarted = 0;
    int identityQueries = 0;
    int identityRequests = 0;
    int dataConnections = 0;
    int commandConnections = 0;
    int rejectedConnections = 0;
    int ignoredConnections = 0;

    // The scan. `scanThread` is touched only under `scanStart`.
    std::mutex scanStart;
    std::thread scanThread;
    bool scanActive = false;
    // The scan has handed its last byte to the connection: a target-limited scan that has
    // sent its target, or one told to end; its thread only has to return.
    bool scanStreamDone = false;
    bool scanStopRequested = false;
    // The stopped scan holds back a late tail: the stop is answered before it goes out,
    // and the next scan starts only after it.
    bool lateTailHeld = false;
    // What "~01N" reports: the samples acquired in this scan (packets sent in packet mode,
    // what was sent in a fast stream).
    uint64_t sentInScan = 0;
    // The module's own buffer and what did not fit in it (samples, all scans since the
    // records were cleared; the lost ranges of the current scan, in stream samples).
    uint64_t bufferBytes = 1u << 20;
    uint64_t samplesLost = 0;
    std::vector<std::pair<uint64_t, uint64_t>> lostRanges;
    uint64_t largestBacklogWords = 0;
    // A paced sample scan acquires by its schedule; "~01N" counts by it between the
    // streamer's steps, and "~01Z" ends the acquisition at the moment it comes.
    bool pacedScan = false;
    Clock::time_point pacedStart{};  // when scan 0 was due (stalls move it)
    uint32_t pacedChannels = 1;
    int32_t pacedRate = 1;
    uint64_t pacedEndSample = std::numeric_limits<uint64_t>::max();
    bool stopAtSet = false;
    Clock::time_point stopAt{};
    // While a stall knob pauses the stream, the acquisition pauses from this moment on.
    bool pausedAtSet = false;
    Clock::time_point pausedAt{};
    // What "~01N" answers now.
    uint64_t AcquiredInScanLocked() const;
    // The samples a paced scan has acquired by `now` (by its schedule, up to its end).
    uint64_t ScheduledSamplesLocked(Clock::time_point now) const;
    std::atomic<bool> fast;

    double ElapsedMs() const;
    // Sleeps up to `ms`; false when the module is stopping.
    bool SleepUnlessStopping(int ms);

    // accept_loop.cpp
    void AcceptLoop(SharedSocket* listener, PortKind kind);

    // command_connection.cpp
    void ServeCommands(Connection& connection);

    // data_connection.cpp
    void ServeData(Connection& connection);
    void RecordAcknowledgements(Connection& connection, std::string& carry);

    // scan_stream.cpp
    void StartScan();
    void StopScan();
};

}  // namespace orvane::sim
