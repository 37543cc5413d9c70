// orvane-log tap URL: the live stream's frames to standard output, as the samples' raw
// int16 bytes (little-endian, scan after scan, as the files hold them) or as CSV, until the
// acquisition ends, the server ends the stream, --scans have come or Ctrl-C. Gaps, samples
// the stream lost behind the logger's ring, are said on standard error and show in the CSV's
// scan numbers; raw output just goes on after them.
#include "tools/cli/tap_command.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <memory>

#include "platform/programs.h"
#include "tools/base/exit_codes.h"
#include "tools/base/http_get.h"
#include "tools/base/interrupt.h"
#include "tools/base/messages.h"
#include "tools/records/csv_writer.h"
#include "tools/records/sample_scale.h"
#include "tools/records/tap_frame.h"

namespace orvane::tools {

namespace {

// Reads exactly `size` bytes of the body; false at its end or on failure, with `why` empty
// only at a clean end before the first byte.
bool ReadExactly(HttpGet& get, uint8_t* out, size_t size, std::string* why) {
    size_t got = 0;
    while (got < size) {
        const long n = get.Read(out + got, size - got);
        if (n <= 0) {
            if (n < 0) {
                *why = get.error();
            } else if (got > 0) {
                *why = "the stream ended inside a frame";
            }
            return false;
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

// One frame of the stream: its header and samples; false at the stream's end (`why` empty)
// or when it broke off or is not a stream (`why` says).
bool ReadFrame(HttpGet& get, TapFrameHeader* header, std::vector<uint8_t>* samples,
               std::string* why) {
    uint8_t head[TapFrameHeader::kBytes];
    if (!ReadExactly(get, head, sizeof head, why)) return false;
    *why = DecodeTapFrameHeader(head, header);
    if (!why->empty()) return false;
    std::vector<uint8_t> later(header->headerBytes - TapFrameHeader::kBytes);
    samples->resize(2u * header->count);
    if (!ReadExactly(get, later.data(), later.size(), why) ||
        !ReadExactly(get, samples->data(), samples->size(), why)) {
        if (why->empty()) *why = "the stream ended inside a frame";
        return false;
    }
    return true;
}

std::string WithFrom(const std::string& url, const std::string& from) {
    if (from.empty()) return url;
    return url + (url.find('?') == std::string::npos ? "?" : "&") + "from=" + from;
}

// Writes the frame's first `count` samples; false when standard output is gone.
bool Write(const TapOptions& options, const TapFrameHeader& h, const std::vector<uint8_t>& samples,
           uint32_t count, std::unique_ptr<CsvWriter>* csv) {
    if (count == 0) return true;  // a heartbeat, or the end
    if (!options.csv) {
        return std::fwrite(samples.data(), 2, count, stdout) == count && std::fflush(stdout) == 0;
    }
    // After a gap the rows go on at the frame's own scan number.
    if (!*csv || (h.flags & TapFrameHeader::kGap) != 0) {
        const bool first = !*csv;
        *csv = std::make_unique<CsvWriter>(std::cout, static_cast<int>(h.channels),
                                           ScaleOf(options.volts, false), h.sampleRate,
                                           h.firstSample / h.channels);
        if (first) (*csv)->Header();
    }
    (*csv)->Add(reinterpret_cast<const int16_t*>(samples.data()), count);
    std::cout.flush();
    return static_cast<bool>(std::cout);
}

}  // namespace

void AddTapOptions(CLI::App* command, TapOptions* options) {
    command
        ->add_option("URL", options->url,
                     "The stream: http://HOST:PORT/api/tap from run --serve, or "
                     "http://HOST:PORT/api/runs/ID/tap[?module=NAME] from the service")
        ->required();
    command->add_option("--token", options->token,
                        "The server's access token (sent as a bearer token; ?token= in the URL "
                        "does the same)");
    command->add_option("--from", options->from,
                        "Where the stream begins: newest (the default), oldest (the oldest "
                        "sample the logger still holds) or a sample index");
    command->add_flag("--csv", options->csv,
                      "CSV (scan, time_s, ch0, ch1, ...) instead of the samples' raw int16 bytes");
    command
        ->add_option("--volts", options->volts,
                     "With --csv: volts, RANGE for -RANGE..RANGE or LOW,HIGH, as dump's --volts")
        ->delimiter(',')
        ->expected(1, 2)
        ->allow_extra_args(false);
    command->add_option("--scans", options->scans, "Stop after this many scans");
    command
        ->add_option("--timeout", options->timeoutSeconds,
                     "Seconds to wait for the connection and for each piece of the stream "
                     "(it sends a heartbeat every second)")
        ->check(CLI::Range(0.1, 3600.0))
        ->capture_default_str();
}

int WriteTap(const TapOptions& options) {
    const std::string problem = VoltsProblem(options.volts);
    if (!problem.empty() || (!options.volts.empty() && !options.csv)) {
        PrintError(problem.empty() ? "--volts needs --csv: raw output holds the codes" : problem);
        return kExitBadArguments;
    }
    HttpUrl url;
    std::string error = ParseHttpUrl(WithFrom(options.url, options.from), &url);
    if (!error.empty()) {
        PrintError(error);
        return kExitBadArguments;
    }
    CatchInterrupts();
    const int timeoutMs = static_cast<int>(options.timeoutSeconds * 1000.0);
    std::unique_ptr<HttpGet> get = HttpGet::Open(url, options.token, timeoutMs, &error);
    if (!get) {
        PrintError("cannot read the stream " + options.url + ": " + error);
        return kExitFailure;
    }
    if (!options.csv) platform::SetBinaryStream(stdout);
    std::unique_ptr<CsvWriter> csv;
    std::vector<uint8_t> samples;
    uint64_t scans = 0;
    std::string why;
    TapFrameHeader h;
    while ((options.scans == 0 || scans < options.scans) && ReadFrame(*get, &h, &samples, &why)) {
        if (Interrupted()) return ReportInterrupted("reading the stream " + options.url);
        if ((h.flags & TapFrameHeader::kGap) != 0) {
            std::fprintf(stderr, "orvane-log: gap: %llu samples lost before sample %llu\n",
                         static_cast<unsigned long long>(h.skipped),
                         static_cast<unsigned long long>(h.firstSample));
        }
        uint64_t count = h.count;
        if (options.scans != 0 && scans + count / h.channels > options.scans)
            count = (options.scans - scans) * h.channels;
        if (!Write(options, h, samples, static_cast<uint32_t>(count), &csv))
            return ReportInterrupted("writing the stream");  // the reader went away
        scans += count / h.channels;
        if ((h.flags & TapFrameHeader::kEnd) != 0) return kExitOk;
    }
    if (options.scans != 0 && scans >= options.scans) return kExitOk;
    if (Interrupted()) return ReportInterrupted("reading the stream " + options.url);
    PrintError(
        "the stream " + options.url + " " +
        (why.empty() ? std::string("ended before the acquisition did") : "broke off: " + why));
    return kExitFailure;
}

}  // namespace orvane::tools
