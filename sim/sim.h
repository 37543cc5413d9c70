// The simulated module: a real TCP server that stands at the other end of every connection
// the library opens. Tests and benchmarks start it in-process (Module); the program
// orvane-sim runs one from the command line.
//
// Two services, on the address given in Options:
//
// * The command port (default 9999) answers every command line (ASCII text ending in "\r")
//   with one reply line ending in "\r", and keeps the settings that the commands write, so
//   that a value written can be read back with the library's parsers. Reply shapes:
//
//     "~01PG%dC%dT%dM%d"  -> "!01"          "~01P"   -> "!01G#C#T#M#" (one character each)
//     "~01R%d"            -> "!01"          "~01R"   -> "!01%06ld"
//     "~01T%u"            -> "!01"          "~01T"   -> "!01%010lu"
//     "~01A%d"            -> "!01"          "~01A"   -> "!01%d"
//     "~01RPF%d"          -> "!01"          "~01RP"  -> "!01P#" (exactly 5 characters)
//     "~01DT%d"           -> "!01"          "~01DT"  -> "!01%05d"
//     "~01M%u"            -> "!01"          "~01M"   -> "!01%08lu"
//     "~01ED%02dG%08X"    -> "!01"          "~01ED%02d" -> "!01%08X" (exactly 11 characters)
//     "~01GC%d"           -> "!01%04X%04X" (gain code, offset code; index 0..7)
//     "#01"               -> eight 7-character numbers from character 0, no prefix
//     "@01"               -> "!" B A        (digital inputs B and A, one character each)
//     "@01A%X"            -> "!01"          sets all digital outputs
//     "#01A%X1", "#01A%X0" -> "!01"         sets or clears output bit %X (0..31)
//     "~01S" "~01Z" "~01E" "Q" -> "!01"     start scan, stop scan, transmit (no effect), reset
//     "~01N"              -> "!01%lu"       samples acquired in this scan (packets in packet
//                                           mode), the last scan's after it ended
//     anything else, a malformed value or an index out of range -> "?01"
//
//   "#" stands for one character whose code minus '0' is the value, exactly as the library
//   reads a digit: 0..9 are the digits, 10..78 the characters after '9' (':' is 10), and a
//   value outside 0..78 shows as '?'. A line longer than 255 bytes is discarded up to its
//   "\r" and answered "?01" once; an empty line is answered "?01"; a "\n" at the start of
//   a line is skipped, so "\r\n" line ends work from a terminal.
//
// * The data port (default 10000). A connection whose first line is "01\r" is an identity
//   query: it gets "!01%02X %s\r" with the module id and name, and is then closed. Any
//   other connection that has sent nothing is a data connection: "~01S" streams the scan
//   to the newest one (waiting for one if there is none yet), and the 4-byte
//   acknowledgements (uint32 little-endian word counts) that come back are recorded. A
//   connection that sends anything else before it was streamed to is ignored.
//
// The stream: outside packet mode the module sends chCnt samples per scan, sample k of the
// stream being SampleValue(k / chCnt, k % chCnt) as two bytes, little-endian, at
// sampleRate scans per second. It sends in segments of whole TCP packets (multiples of
// 1460 bytes) as the samples become due, a smaller segment only for the end of the target
// or when samples have waited 200 ms. In trigger modes 0..2 the scan ends after targetCnt
// samples (0 = until stopped); other modes run until stopped. With Options::fast (or
// SetFast) the module sends segments of 29200 bytes as fast as the connection takes them.
// A chCnt below 1 counts as 1, a sampleRate below 1 as 1. "~01S" while a scan runs is
// ignored; "~01Z" and "Q" end the scan and are answered once its stream has ended (every
// byte it sent is on its way); a "~01S" that comes while a target-limited scan has sent its
// target but not yet ended waits for that end and starts the next scan. A scan also ends
// when its data connection closes.
// A send that makes no progress is abandoned once the scan is to end, so a host that stops
// reading cannot hold the module.
//
// The module's buffer: a paced sample stream is acquired at its rate whether or not the
// host takes it, into a buffer of Options::bufferBytes (1 MiB, settable) that holds what
// was acquired and not yet acknowledged. A scan that does not fit is lost: never sent, and
// counted (samplesLost, lostRanges); the host receives the stream without it. "~01Z" ends
// the acquisition, and what the buffer still holds is sent (given up, and lost, when the
// host takes nothing of it for 500 ms). A fast stream acquires what it sends. Data connections use
// TCP segments of 1460 bytes, as on Ethernet: over loopback (whose segments are odd-sized) the host
// would otherwise receive odd byte counts and lose half words.
//
// Packet mode (trigMode 8): the module sends ExpectedPacket(0), ExpectedPacket(1), ...,
// each in one send. Before each packet it waits (up to 500 ms) until the host has
// acknowledged everything sent so far, so the host receives packets one by one; paced, the
// packets also keep 1/sampleRate seconds apart. targetCnt counts packets (0 = until
// stopped).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvane::sim {

// The deterministic value of channel `channel` in scan `scan` (both counted from 0): the
// channel in the top 4 bits and the low 12 bits of the scan number below them,
//   (channel & 0xF) << 12 | (scan & 0x0FFF).
uint16_t SampleValue(uint32_t scan, uint32_t channel);

// The bytes the module sends for the first `samples` samples of a scan stream with chCnt
// channels (chCnt below 1 counts as 1): each sample as two bytes, little-endian.
std::string ExpectedStream(uint32_t chCnt, uint64_t samples);

// The bytes of packet number k (from 0) in packet mode. A packet is one text line
//   "P%010u:" k, then m fields " %04X" of SampleValue(k, i) for i = 0..m-1, then "\r\n",
// with m = 4 + 2 * (k % 4): sizes 34, 44, 54, 64 bytes, always even.
std::string ExpectedPacket(uint32_t k);

struct Options {
    std::string address = "127.0.0.1";
    uint16_t commandPort = 9999;  // 0: any free port; options() tells the one bound
    uint16_t dataPort = 10000;    // 0: any free port
    uint16_t moduleId = 0xA5;
    std::string moduleName = "SIM1";
    bool fast = false;                // stream as fast as the connection takes (no pacing)
    bool listenDataPort = true;       // false: the data/identity port refuses connections
    int maxConnectionsPerPort = 64;   // more at once are accepted and closed at once
    uint64_t bufferBytes = 1u << 20;  // the module's buffer of unacknowledged samples
};

// The module's settings, as the commands write and read them.
struct ScanState {
    int gain = 0, chCnt = 8, trigMode = 0, scanMode = 0;
    int32_t sampleRate = 100;
    uint32_t targetCnt = 0;
    int acqMode = 0;
    int rmsPF = 0, rmsDT = 1;
    uint32_t middleCnt = 0;
    // IEEE 754 patterns of the external gains; 1.0 each at start.
    uint32_t extGainBits[8] = {0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000,
                               0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000};
    // Distinct per channel, so that a test can tell the channels apart.
    uint16_t gainCode[8] = {0x1000, 0x1001, 0x1002, 0x1003, 0x1004, 0x1005, 0x1006, 0x1007};
    uint16_t offsetCode[8] = {0x0200, 0x0201, 0x0202, 0x0203, 0x0204, 0x0205, 0x0206, 0x0207};
    float analogIn[8] = {-2.5f, -1.25f, 0.0f, 1.25f, 2.5f, 3.75f, 5.0f, 6.25f};
    int digitalA = 0, digitalB = 0;  // inputs, 0..15 each (4 bits)
    uint32_t outputs = 0;            // digital outputs, as "@01A%X" and "#01A%X1/0" set them
};

struct CommandRecord {
    double timeMs;     // since Start()
    std::string line;  // without "\r"; an over-long line keeps its first 255 bytes
    bool overlong = false;
};

class Module {
public:
    explicit Module(Options options = {});
    ~Module();  // Stop()
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // Binds both ports and starts serving. Returns true only when both listen, so callers
    // can connect at once. Idempotent while running; Start() after Stop() starts again.
    bool Start();
    // Closes every connection and listener and joins every thread; idempotent.
    void Stop();
    bool running() const;

    // The options in force; after Start() the ports are the ones actually bound.
    const Options& options() const;

    ScanState state() const;
    void setState(const ScanState& state);

    // ---- Records (cleared by clearRecords) ----
    std::vector<CommandRecord> commands() const;     // every command line, in order (first 100000)
    std::vector<std::string> commandLines() const;   // the same, just the lines
    std::vector<uint32_t> acknowledgements() const;  // in arrival order (first 1048576)
    uint64_t acknowledgedWords() const;              // sum of all acknowledgements
    // For each stream send, in order, the milliseconds from the send until the host's
    // acknowledgements covered all of it (first 1048576): how long the host let the module
    // wait for its acknowledgements.
    std::vector<float> acknowledgementDelaysMs() const;
    uint64_t wordsSent() const;    // bytesSent() / 2: 16-bit words handed to data connections
    uint64_t packetsSent() const;  // packets sent in packet mode
    uint64_t bytesSent() const;    // stream bytes handed to data connections
    void clearRecords();           // commands, acknowledgements and the three counters above

    // True when the acknowledgements sum to exactly the words sent and their running sum
    // never went above the words sent at the time it arrived.
    bool acknowledgementsMatch() const;
    // True once the acknowledgements sum to at least `words` (waits up to timeoutMs).
    bool WaitForAcknowledged(uint64_t words, int timeoutMs) const;

    bool streaming() const;                    // a scan is running (or waiting for its connection)
    bool WaitStreamDone(int timeoutMs) const;  // the scan ended: target, "~01Z", "Q", close, Stop
    uint64_t scansStarted() const;             // "~01S" that started a scan
    int identityQueries() const;               // identity requests answered
    int identityRequests() const;              // identity requests received (answered or ignored)
    int dataConnections() const;      // data-port connections accepted, identity ones excluded
    int commandConnections() const;   // command-port connections accepted
    int ignoredConnections() const;   // data-port connections that first sent something else
    int rejectedConnections() const;  // accepted beyond maxConnectionsPerPort and closed

    // Streaming speed, settable any time: true as fast as the connection takes.
    void SetFast(bool fast);

    // ---- The module's buffer (paced sample streams) ----
    // Its size, settable any time (from the next acquisition step on).
    void SetBufferBytes(uint64_t bytes);
    // Samples acquired that did not fit the buffer, since the records were cleared.
    uint64_t samplesLost() const;
    // The current (or last) scan's lost samples as [first, end) ranges of stream sample
    // indexes, in order.
    std::vector<std::pair<uint64_t, uint64_t>> lostRanges() const;
    // The most the buffer held at one time, in samples: acquired and not yet acknowledged.
    uint64_t largestBacklogWords() const;

    // ---- Fault knobs: thread-safe, settable any time, each applies from then on ----
    // Order for each reply: the delay sequence (a negative entry drops the reply), then
    // the drop count, then the queue of OverrideNextReply, then OverrideReplyFor; then the
    // delay (the sequence's, else SetReplyDelayMs), then the split. A command's effect on the
    // state takes place even when its reply is dropped or replaced.

    // Waits `ms` before every reply (0 = none).
    void SetReplyDelayMs(int ms);
    // The next replies wait these delays in turn (a negative one drops its reply); after
    // the last, the sequence starts over when `repeat`, else SetReplyDelayMs applies again.
    // An empty sequence turns it off.
    void SetReplyDelaySequence(const std::vector<int>& delaysMs, bool repeat);
    // Drops the next `count` replies; -1 drops all until DropReplies(0).
    void DropReplies(int count);
    // Sends each of the next `count` replies in two sends (first half, then the rest after
    // `gapMs`). A 1-byte reply is not split.
    void SplitNextReplies(int count, int gapMs = 20);
    // The next reply is exactly these bytes, instead of the natural one (a queue: one entry
    // per reply). "" sends nothing.
    void OverrideNextReply(const std::string& rawBytes);
    // Every reply to a line that starts with `commandPrefix` is exactly `rawBytes` ("" =
    // no reply). The longest matching prefix wins; the same prefix again replaces it.
    void OverrideReplyFor(const std::string& commandPrefix, const std::string& rawBytes);
    // Clears both kinds of override.
    void ClearOverrides();
    // A faulty module's extra lines. After each of the next `count` replies, the line
    // `rawBytes` follows `gapMs` later on the same connection; commands are answered as
    // usual meanwhile. Lines still due when the connection closes are not sent.
    void SendSecondLineAfterNextReplies(int count, int gapMs, const std::string& rawBytes);
    // Just before each of the next `count` replies, the line `rawBytes` is sent in a send
    // of its own.
    void SendLineBeforeNextReplies(int count, const std::string& rawBytes);
    // Reads "01\r" on the data port but never answers; the connection stays open until the
    // peer closes it.
    void IgnoreIdentity(bool on);
    // A module that accepts every connection and never answers: no command reply, no
    // identity reply, until SetSilent(false) (which also stops dropping replies).
    void SetSilent(bool on);
    // The identity reply is exactly these bytes (the connection is still closed after it).
    void OverrideIdentity(const std::string& rawBytes);
    // Closes the command connection right after reading the next command line: that line
    // is recorded but not executed and not answered.
    void CloseCommandAfterNextCommand();

    // Stream knobs. Each fires once, in the next scan that reaches its point, counted in
    // samples from the start of the scan (in packets in packet mode). The segment before
    // the point ends exactly there.
    // Pauses the stream once for `stallMs` (paced streams resume their schedule without a
    // burst).
    void StallStreamAfter(uint64_t samples, int stallMs);
    // After the point, waits until the host has acknowledged what was sent (up to 500 ms)
    // and then sends one segment one byte longer than usual, ending in the first byte of a
    // sample; it waits again, and the next send begins with the rest of that sample, so the
    // stream's bytes are unchanged and later segments end on samples again. In packet mode,
    // packet k is sent together with the first byte of packet k+1 (not when packet k is
    // the last of the target), so the packets' bytes are unchanged too.
    void OddByteSegmentAfter(uint64_t samples);
    // After the point, waits for the acknowledgements (up to 500 ms), sends exactly one
    // byte (the first byte of the next sample or packet) and then nothing more; the scan
    // ends, the connection stays open.
    void SendSingleByteAfter(uint64_t samples);
    // After the point, closes the data connection in order (FIN); the scan ends.
    void CloseDataAfter(uint64_t samples);
    // After the point, waits for the acknowledgements (up to 500 ms) and then resets the
    // data connection (RST); the scan ends.
    void ResetDataAfter(uint64_t samples);

    // Holds the scan's thread for `ms` after its stream ended (the target sent, "~01Z",
    // "Q"), before the scan counts as ended, as a loaded core may: a stop is answered only
    // once the stream has ended, and a "~01S" that comes meanwhile starts the next scan.
    void HoldStreamEndMs(int ms);
    // At the next "~01Z", the last `scans` scans of the stopped scan are held back: the stop
    // is answered without them, and they are sent `ms` later (as TCP sends again a lost
    // segment), before any byte of a scan started meanwhile. "~01N" counts them as sent.
    void SendLateTailAtStop(uint64_t scans, int ms);

    // Turns every knob above off and clears the override queue.
    void ResetFaults();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// ---- The check that files hold what the module sent ----
// The files, read in order as one stream (a sample may begin in one file and end in the
// next), against the module's scan stream or its packets. The command-line host reports it
// after a run with its embedded module, and the benchmarks check every run with it.

struct StreamCheck {
    bool readable = true;             // every file could be read
    std::string error;                // why not
    uint64_t samples = 0;             // whole samples (packets in packet mode) that match
    uint64_t oddBytes = 0;            // bytes at the end that make no whole sample
    bool matches = false;             // the files begin with the module's stream
    uint64_t firstDifference = 0;     // index of the first sample (packet) that differs
    int32_t found = 0, expected = 0;  // its value in the files and from the module
};

// Compares the files, in the given order, with the module's stream for `channels` channels
// (below 1 counts as 1), without the samples that the module lost (Module::lostRanges);
// firstDifference is then an index into that stream, lost samples included.
StreamCheck CheckStreamFiles(const std::vector<std::string>& paths, uint32_t channels,
                             const std::vector<std::pair<uint64_t, uint64_t>>& lost = {});

// The same for packet mode: the files must hold the packets 0, 1, 2, ... whole and in
// order; `samples` counts the packets.
StreamCheck CheckPacketFiles(const std::vector<std::string>& paths);

}  // namespace orvane::sim
