// One logging run: a number of simulated modules stream a scan of a known size, and
// either the library logs them (AddCmdClient, AddDataClient, SetScanParam, StartLogger,
// StartQuelmScan) or a raw reader per module takes the same stream (one recv into a
// buffer of the library's receive size, one fwrite, no protocol). Afterwards every byte of
// every file is compared with what the module sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/context.h"
#include "bench/tap_readers.h"

namespace orvane::bench {

struct StreamPlan {
    int modules = 1;
    bool fast = true;               // as fast as the connection takes; else at the sample rate
    int16_t channels = 8;           // samples per scan
    int32_t sampleRate = 10000;     // scans per second (paced runs; also sets the no-data limit)
    uint32_t samplesPerModule = 0;  // the scan's target count
    int firstAddress = 0;           // Address(firstAddress + i) for module i
    // Raw runs only: false compares the stream in memory as it comes instead of writing it,
    // which shows what the stream alone gives.
    bool writeFiles = true;
    // Raw runs only: work to the protocol as the library must, without the library: wait with
    // zero-wait polls, and acknowledge every receive (4 bytes, the word count). This separates
    // what the protocol costs from what the library's own code costs.
    bool protocol = false;
    // Raw runs that write files: the stdio buffer of each file in bytes (0: the C library's
    // own, 4 KiB here).
    size_t rawFileBuffer = 0;
    // Library runs: the waiting poll's wait in milliseconds (0: the zero-wait poll). Raw runs
    // to the protocol: how long the raw reader's poll waits for data (0: zero-wait polls).
    int32_t pollWaitMs = 0;
    // Paced runs: when above 0, the resident memory is read this many seconds after the
    // scans started (the run must last longer), against a reading taken just before the
    // data connections were made.
    double residentAfterSeconds = 0.0;
    // Keeps this process (the host side) to this many processors for the run; 0: all.
    int processors = 0;
    // Library runs only: the sample ring setting of each acquisition (SetSampleTapSize: -1
    // none, 0 the default size), and readers that follow the first module's ring.
    int32_t tapSize = 0;
    TapReaders* tapReaders = nullptr;
    // Raw runs of a paced stream only: time each receive's newest sample from its send.
    bool rawDelays = false;
};

struct StreamResult {
    bool ran = false;         // set up, streamed to the end, and stopped
    bool dataHeld = false;    // every file holds exactly the stream that was sent
    bool acksHeld = true;     // every acknowledgement matched its receive (runs that send them)
    double seconds = 0.0;     // from the first scan start to the last sample of the last module
    double cpuSeconds = 0.0;  // CPU of this process over that time
    double moduleCpuSeconds = 0.0;     // CPU of the module host (the senders) over that time
    double bytes = 0.0;                // stream bytes of all modules
    double receives = 0.0;             // receive calls that returned data, all modules
    double writeCalls = 0.0;           // write system calls of this process over the run
    double contextSwitches = 0.0;      // of this process over the run (waits and preemptions)
    double pageFaults = 0.0;           // of this process over the run
    double residentAdded = 0.0;        // bytes, at residentAfterSeconds (0: not read)
    AcknowledgementDelays delays;      // runs that acknowledge: how long the modules waited
    std::vector<double> readDelaysMs;  // rawDelays: per receive, from the send of its newest sample
    std::string problem;               // what went wrong, for the check's text
};

// A run at the sample rate: `modules` modules of `channels` channels at `rate` scans a
// second, each sending `seconds` of data.
StreamPlan PacedPlan(int modules, int16_t channels, int32_t rate, double seconds);

StreamResult RunLibraryLogging(Context& context, const StreamPlan& plan, const std::string& folder);
StreamResult RunRawReading(Context& context, const StreamPlan& plan, const std::string& folder);

// One run, library or raw, in a fresh folder that is removed afterwards, with its checks
// (streamed to the end, every byte in its file, every acknowledgement matched) added to
// the report under `label`.
StreamResult RunChecked(Context& context, const StreamPlan& plan, bool library,
                        const std::string& label);

// The processor cores the run kept busy on the host side: CPU seconds over its seconds.
inline double Cores(const StreamResult& r) {
    return r.seconds > 0 ? r.cpuSeconds / r.seconds : 0.0;
}

// Compares the files below `folder` (by path order, concatenated) with the first
// `samples` samples of the simulated module's stream of `channels` channels.
bool FilesHoldStream(const std::string& folder, int16_t channels, uint32_t samples,
                     std::string* problem);

}  // namespace orvane::bench
