// orvane-log export --hdf5: a run's samples as one HDF5 file, written beside its final
// name and renamed into place when complete, so that a failed or interrupted export leaves
// no half file under that name.
#include "tools/cli/export_command.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <map>
#include <optional>

#include "tools/base/exit_codes.h"
#include "tools/base/interrupt.h"
#include "tools/base/messages.h"
#include "tools/base/plural.h"
#include "tools/cli/file_input_flags.h"
#include "tools/records/hdf5_recording.h"
#include "tools/records/input_files.h"
#include "tools/records/output_name.h"
#include "tools/records/run_inputs.h"
#include "tools/records/sample_files.h"
#include "tools/records/sample_reader.h"
#include "tools/records/scan_assembler.h"

namespace fs = std::filesystem;

namespace orvane::tools {

namespace {

// Files read as one stream from a position in the run's stream.
struct Segment {
    uint64_t position = 0;
    std::vector<std::string> paths;
};

std::string Canonical(const std::string& path) {
    std::error_code ignored;
    const fs::path canonical = fs::weakly_canonical(path, ignored);
    return canonical.empty() ? path : canonical.string();
}

// Where each file lies in the run's stream. With the positions the run recorded, a file
// that is missing or shorter than recorded leaves a hole before the next; without them
// (a first-version run, or files named one by one) the files follow each other.
std::vector<Segment> SegmentsOf(const InputFiles& files, uint64_t* streamEnd) {
    *streamEnd = 0;
    const std::vector<FileDetail>& details = files.metadata.fileDetails;
    if (!files.oneRun || details.empty()) return {Segment{0, files.paths}};
    std::map<std::string, const FileDetail*> byPath;
    for (const FileDetail& d : details) {
        byPath[Canonical(
            (fs::path(files.runFolder) / fs::path(d.path).make_preferred()).string())] = &d;
    }
    std::vector<Segment> segments;
    uint64_t contiguousEnd = 0;  // where the last file read ends, as recorded
    bool lastWhole = false;
    for (const std::string& path : files.paths) {
        auto found = byPath.find(Canonical(path));
        if (found == byPath.end()) return {Segment{0, files.paths}};
        const FileDetail& d = *found->second;
        std::error_code ignored;
        const uint64_t bytes = fs::file_size(path, ignored);
        if (segments.empty() || !lastWhole || d.firstSample != contiguousEnd) {
            segments.push_back({d.firstSample, {}});
        }
        segments.back().paths.push_back(path);
        contiguousEnd = d.firstSample + d.samples;
        lastWhole = bytes == d.bytes;
        *streamEnd = std::max(*streamEnd, d.firstSample + d.samples);
    }
    return segments;
}

}  // namespace

void AddExportOptions(CLI::App* command, ExportOptions* exportOptions) {
    command->footer(std::string(kShapeHelp) + ExitCodeHelp());
    AddFileInputOptions(command, &exportOptions->files);
    const std::string notBuilt =
        Hdf5ExportBuilt() ? "" : " (not available in this build of orvane-log: it has no HDF5)";
    command->add_flag("--hdf5", exportOptions->hdf5, "Write HDF5" + notBuilt)->required();
    command->add_option("-o,--output", exportOptions->output,
                        "The file to write (default: in the current folder, named for the run, "
                        "e.g. orvane-run-2024_05_01_12_00_00.h5); replaced when it exists");
    command->add_flag("--compress", exportOptions->compress,
                      "Shuffle and deflate the samples (smaller, slower to write)");
    command->callback([exportOptions] {
        CheckVolts(exportOptions->files);
        if (exportOptions->output == "-") {
            throw CLI::ValidationError("--output",
                                       "an HDF5 file cannot go to standard output; give a file");
        }
    });
}

namespace {

// One run a file: false, after saying so, when an input folder holds several runs and no
// --run chooses one.
bool OneRunPerInput(const ExportOptions& options) {
    for (const std::string& input : options.files.inputs) {
        std::error_code ignored;
        const std::vector<std::string> runs = RunsIn(input);
        if (options.files.run.empty() && fs::is_directory(input, ignored) && runs.size() > 1) {
            std::string list;
            for (const std::string& run : runs) {
                list += (list.empty() ? "" : ", ") + fs::path(run).filename().string();
            }
            PrintError(input + " holds " + std::to_string(runs.size()) + " runs (" + list +
                       "); choose one with --run");
            return false;
        }
    }
    return true;
}

// The files to export; false, after saying why, when there are none to export.
bool ExportInputs(const ExportOptions& options, InputFiles* files) {
    std::string error;
    if (!ResolveInputs(options.files, files, &error)) {
        PrintError(error);
        return false;
    }
    if (files->packetMode) {
        PrintError(
            "packet-mode files (.txt) hold the module's text packets, not samples to "
            "export; 'orvane-log dump' shows them");
        return false;
    }
    return true;
}

// What the HDF5 file is to hold, written at `path`.
Hdf5Request RequestFor(const ExportOptions& options, const InputFiles& files,
                       const std::string& path) {
    Hdf5Request request;
    request.path = path;
    request.compress = options.compress;
    request.channels = files.channels;
    request.rate = files.rate;
    request.scale = options.files.Scale();
    request.haveMetadata = files.oneRun;
    request.metadata = files.metadata;
    request.metadataName = fs::path(files.metadataPath).filename().string();
    // The module's group: its file tag, from the metadata or the files' names.
    std::optional<SampleFileName> name =
        ParseSampleFileName(fs::path(files.paths.front()).filename().string());
    request.group = files.oneRun && !files.metadata.address.empty()
                        ? FileTagForAddress(files.metadata.address)
                    : name ? name->tag
                           : "module";
    return request;
}

// What went into the file.
struct Exported {
    bool read = true;  // every file was read; else `error` says why not
    std::string error;
    uint64_t rows = 0, partialSamples = 0, gapCount = 0;
};

// The files' samples into `recording`, scan by scan, with the partial scans and the gaps
// between the files; stops early on Ctrl-C.
Exported ExportSamples(const InputFiles& files, Hdf5Recording* recording) {
    Exported exported;
    ScanAssembler scans(files.channels, {[&](const int16_t* scan) { recording->AddRow(scan); },
                                         [&](uint64_t position, int channel, int16_t code) {
                                             recording->AddPartial(position, channel, code);
                                             ++exported.partialSamples;
                                         },
                                         [&](uint64_t row, uint64_t first, uint64_t count) {
                                             recording->AddGap(row, first, count);
                                             ++exported.gapCount;
                                         }});
    uint64_t streamEnd = 0, oddBytes = 0;
    for (const Segment& segment : SegmentsOf(files, &streamEnd)) {
        uint64_t position = segment.position;
        exported.read = exported.read && ReadStream(
                                             segment.paths,
                                             [&](const int16_t* samples, size_t count) {
                                                 if (Interrupted()) return;
                                                 scans.Add(position, samples, count);
                                                 position += count;
                                             },
                                             &oddBytes, &exported.error);
    }
    // Samples the run recorded past the last file that is there.
    if (exported.read && streamEnd > scans.next()) scans.Add(streamEnd, nullptr, 0);
    scans.Finish();
    exported.rows = scans.rows();
    return exported;
}

// The line that says what was written.
std::string WroteLine(const std::string& output, const InputFiles& files,
                      const Exported& exported) {
    std::string holes;
    if (exported.partialSamples > 0)
        holes += ", " + Counted(exported.partialSamples, "sample") + " of partial scans";
    if (exported.gapCount > 0) holes += ", " + Counted(exported.gapCount, "gap");
    return "wrote " + output + " (" + Counted(exported.rows, "scan") + " of " +
           Counted(files.channels, "channel") + " from " + Counted(files.paths.size(), "file") +
           holes + ")";
}

}  // namespace

int ExportFile(const ExportOptions& options) {
    // Ctrl-C stops the export, which then takes its unfinished file away.
    CatchInterrupts();
    if (!Hdf5ExportBuilt()) {
        PrintError(kNoHdf5Message);
        return kExitBadArguments;
    }
    InputFiles files;
    if (!OneRunPerInput(options) || !ExportInputs(options, &files)) return kExitFailure;
    const std::string output = options.output.empty()
                                   ? DefaultOutputName(files, options.files.inputs.front(), ".h5")
                                   : options.output;
    // Written under another name, which becomes the output's once the file is whole.
    const std::string partial = output + ".part";
    std::error_code ignored;
    Hdf5Recording recording;
    std::string error;
    if (!recording.Open(RequestFor(options, files, partial), &error)) {
        PrintError(error);
        fs::remove(partial, ignored);
        return kExitFailure;
    }
    const Exported exported = ExportSamples(files, &recording);
    std::string closeError;
    const bool closed = recording.Close(&closeError);
    if (Interrupted()) {
        fs::remove(partial, ignored);
        return ReportInterrupted("exporting to " + output);
    }
    std::error_code code;
    if (exported.read && closed) fs::rename(partial, output, code);
    if (!exported.read || !closed || code) {
        fs::remove(partial, ignored);
        PrintError(!exported.read ? exported.error
                   : !closed      ? closeError
                                  : "cannot write " + output + ": " + code.message());
        return kExitFailure;
    }
    PrintError(WroteLine(output, files, exported));
    return kExitOk;
}

}  // namespace orvane::tools
