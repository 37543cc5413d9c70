// orvane-log dump: sample files as CSV, packet-mode files as the text they hold.
#include "tools/cli/dump_command.h"

#include <CLI/CLI.hpp>
#include <fstream>
#include <iostream>
#include <vector>

#include "tools/base/exit_codes.h"
#include "tools/base/interrupt.h"
#include "tools/base/messages.h"
#include "tools/cli/file_input_flags.h"
#include "tools/records/csv_writer.h"
#include "tools/records/input_files.h"
#include "tools/records/run_scales.h"
#include "tools/records/sample_reader.h"

namespace orvane::tools {

namespace {

// The samples as CSV; false (and a message) when a file cannot be read.
bool WriteCsv(const InputFiles& files, const SampleScale& scale, std::ostream& out,
              std::string* error) {
    CsvWriter writer(out, files.channels, scale, files.rate);
    writer.Header();
    std::vector<FileRest> rests;
    if (!ReadSamples(
            files.paths, static_cast<uint32_t>(files.channels),
            [&](const int16_t* samples, size_t count) {
                if (!Interrupted()) writer.Add(samples, count);
            },
            &rests, error)) {
        return false;
    }
    if (!rests.empty()) PrintError(DescribeRests(rests, static_cast<uint32_t>(files.channels)));
    return true;
}

// Packet-mode files hold the module's text packets: shown as they are, a piece at a time.
bool CopyText(const std::vector<std::string>& paths, std::ostream& out, std::string* error) {
    std::vector<char> buffer(1 << 16);
    for (const std::string& path : paths) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            *error = "cannot read " + path;
            return false;
        }
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) ||
               in.gcount() > 0) {
            out.write(buffer.data(), in.gcount());
        }
        if (in.bad()) {
            *error = "cannot read " + path;
            return false;
        }
    }
    return true;
}

}  // namespace

void AddDumpOptions(CLI::App* command, DumpOptions* dump) {
    command->footer(std::string(kShapeHelp) + ExitCodeHelp());
    AddFileInputOptions(command, &dump->files);
    command->add_option("-o,--output", dump->output, "CSV file; - or none: standard output");
    command->callback([dump] { CheckVolts(dump->files); });
}

int DumpCsv(const DumpOptions& options) {
    // A reader that goes away ("| head") ends the dump as Ctrl-C does: exit code 130.
    CatchInterrupts();
    InputFiles files;
    if (!FindInputs(options.files, &files)) return kExitFailure;
    SampleScale scale;
    std::string error;
    if (!files.packetMode && !ScaleForReading(options.files, files, false, &scale, &error)) {
        PrintError(error);
        return kExitFailure;
    }
    // No -o, or "-": standard output.
    const bool toStdout = options.output.empty() || options.output == "-";
    std::ofstream file;
    if (!toStdout) {
        file.open(options.output, std::ios::binary | std::ios::trunc);
        if (!file) {
            PrintError("cannot write " + options.output);
            return kExitFailure;
        }
    }
    std::ostream& out = toStdout ? std::cout : file;
    bool read = true;
    if (files.packetMode) {
        read = CopyText(files.paths, out, &error);
    } else {
        read = WriteCsv(files, scale, out, &error);
    }
    out.flush();
    if (Interrupted()) return ReportInterrupted("writing the samples");
    if (!read) {
        PrintError(error);
        return kExitFailure;
    }
    if (!out) {
        PrintError("cannot write " + (toStdout ? "standard output" : options.output));
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace orvane::tools
