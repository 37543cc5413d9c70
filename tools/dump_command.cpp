// orvane-log dump: sample files as CSV.
#include <fstream>
#include <iostream>

#include "tools/commands.h"
#include "tools/csv_writer.h"
#include "tools/exit_codes.h"
#include "tools/input_files.h"
#include "tools/sample_reader.h"

namespace orvane::tools {

int DumpCsv(const DumpOptions& options) {
    InputFiles files;
    std::string error;
    if (!ResolveInputs(options.files.inputs, options.files.tag, &files, &error)) {
        PrintError(error);
        return kExitFailure;
    }
    std::ofstream file;
    if (!options.output.empty()) {
        // Opened after the inputs are resolved: a wrong input leaves an existing output file as it
        // was, while trunc empties it here.
        file.open(options.output, std::ios::binary | std::ios::trunc);
        if (!file) {
            PrintError("cannot write " + options.output);
            return kExitFailure;
        }
    }
    std::ostream& out = options.output.empty() ? std::cout : file;
    CsvWriter writer(out, options.files.channels, options.files.Scale());
    writer.Header();
    uint64_t oddBytes = 0;
    bool read = ReadSamples(
        files.paths, [&](const int16_t* samples, size_t count) { writer.Add(samples, count); },
        &oddBytes, &error);
    // Runs after a failed read too, so the output keeps the rows up to the failure, the last one
    // padded if it was cut.
    writer.Finish();
    // Flushed before the stream is tested below; a full disk may show only when buffered rows are
    // written.
    out.flush();
    if (!read) {
        PrintError(error);
        return kExitFailure;
    }
    if (!out) {
        PrintError("cannot write " + (options.output.empty() ? "the output" : options.output));
        return kExitFailure;
    }
    // Left-over bytes only cause a warning, and the exit code stays kExitOk.
    if (oddBytes > 0) {
        PrintError("warning: " + std::to_string(oddBytes) +
                   " trailing byte(s) did not make a whole sample and were left out");
    }
    return kExitOk;
}

}  // namespace orvane::tools
