// The end of a run as the user reads it: a summary in text, or one JSON object with the
// run's metadata, the check and the exit code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/acquisition/check_report.h"
#include "tools/records/run_metadata.h"
#include "tools/records/sample_files.h"

namespace orvane::tools {

struct RunOutcome {
    std::string stopped;       // why the run ended: "target reached", ...
    double seconds = 0.0;      // from the start of logging to the stop
    double dataSeconds = 0.0;  // from the first sample to the stop; 0 without samples
    std::string folder;
    std::string metadataPath;
    std::string libraryLogPath;  // empty without --library-log
    std::vector<SampleFile> files;
    uint64_t bytes = 0;
    uint64_t received = 0;    // samples (packets) the library counted
    std::string writerError;  // why the library's writer stopped (a full disk), else empty
    RunMetadata metadata;     // samples, scans, partial and cut samples as the files hold them
    std::vector<std::string> warnings;
    std::vector<CheckReport> checks;
    int exitCode = 0;
};

void PrintSummary(const RunOutcome& outcome);
Json SummaryJson(const RunOutcome& outcome);

}  // namespace orvane::tools
