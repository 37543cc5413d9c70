/*
 * Reports a finished RunOutcome in two forms, as text on standard output and as a JSON object.
 * Both draw on the outcome and on the metadata held inside it, so the checks, warnings and exit
 * code must be filled in before either is called. Neither changes the outcome.
 */
#include "tools/acquisition/run_summary.h"

#include <cstdio>

#include "tools/base/plural.h"
#include "tools/records/file_listing.h"

namespace orvane::tools {

namespace {

// The cast makes the argument match %llu where uint64_t is unsigned long.
unsigned long long U(uint64_t value) {
    return static_cast<unsigned long long>(value);
}

}  // namespace

void PrintSummary(const RunOutcome& o) {
    const RunMetadata& m = o.metadata;
    std::printf("Stopped: %s after %.2f s\n", o.stopped.c_str(), o.seconds);
    std::printf("Folder:  %s\n", o.folder.c_str());
    std::printf("Files:   %zu written\n", o.files.size());
    PrintFiles(o.files, o.folder);
    if (m.packetMode) {
        std::printf("Packets: %llu received, %s in the files\n", U(o.received),
                    Counted(o.bytes, "byte").c_str());
    } else {
        std::printf("Samples: %llu (%s of %s), %s\n", U(m.samples),
                    Counted(m.scans, "scan").c_str(), Counted(m.channels, "channel").c_str(),
                    Counted(o.bytes, "byte").c_str());
        if (m.cutSamples > 0) {
            std::printf(
                "         %llu sample%s past the end (a scan begun at the stop, or past "
                "the target) cut from the end of the files\n",
                U(m.cutSamples), m.cutSamples == 1 ? "" : "s");
        }
        if (m.partialScanSamples > 0) {
            // The count of whole scans is also the index, from 0, of the broken one: 10 samples of
            // 4 channels make scans 0 and 1, then 2 samples of scan 2.
            std::printf(
                "         the stream ended inside a scan: the files end with %llu "
                "sample%s of scan %llu\n",
                U(m.partialScanSamples), m.partialScanSamples == 1 ? "" : "s", U(m.scans));
        }
    }
    const char* units = m.packetMode ? "packets" : "samples";
    if (m.lossMeasured) {
        std::printf("Module:  %llu %s acquired, %llu logged, %llu lost\n", U(m.moduleAcquired),
                    units, U(o.received), U(m.samplesLost));
    } else {
        std::printf("Module:  loss not measured (see the warning)\n");
    }
    // Loss is counted in samples but the rate in scans, so outside packet mode the two units
    // differ.
    const char* unit = m.packetMode ? "packets" : "scans";
    // With no time of data the average is 0, which avoids a division by zero.
    const double perSecond = o.dataSeconds > 0 ? m.scans / o.dataSeconds : 0.0;
    std::printf("Rate:    %.0f %s/s on average over %.2f s of data (%.0f asked)\n", perSecond, unit,
                o.dataSeconds, m.rate);
    std::printf("Run:     %s\n", RelativeTo(o.metadataPath, o.folder).c_str());
    if (!o.libraryLogPath.empty()) std::printf("Log:     %s\n", o.libraryLogPath.c_str());
    for (const std::string& warning : o.warnings) std::printf("Warning: %s\n", warning.c_str());
    for (const CheckReport& check : o.checks) {
        if (check.made) std::printf("Check:   %s\n", check.text.c_str());
    }
    // Without the flush the text could sit in the buffer when standard output is a pipe or a file,
    // and come after later messages on standard error.
    std::fflush(stdout);
}

Json SummaryJson(const RunOutcome& o) {
    // The metadata's own fields come first, and the outcome's are set on the same object, at the
    // same level.
    Json json = o.metadata.ToJson();
    json.Set("stopped", o.stopped);
    json.Set("seconds", o.seconds);
    json.Set("data_seconds", o.dataSeconds);
    json.Set("folder", o.folder);
    json.Set("metadata", o.metadataPath);
    json.Set("library_log", o.libraryLogPath.empty() ? Json() : Json(o.libraryLogPath));
    json.Set("received", o.received);
    json.Set("bytes", o.bytes);
    Json warnings = Json::Array();
    for (const std::string& warning : o.warnings) warnings.Push(warning);
    json.Set("warnings", warnings);
    Json checks = Json::Array();
    for (const CheckReport& check : o.checks) {
        // A check that was not made is left out, as in the printed summary.
        if (check.made) checks.Push(check.ToJson());
    }
    json.Set("checks", checks);
    json.Set("exit_code", o.exitCode);
    return json;
}

}  // namespace orvane::tools
