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
#include "tools/records/lab_inputs.h"
#include "tools/records/output_name.h"
#include "tools/records/run_inputs.h"
#include "tools/records/run_scales.h"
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

// One module's part of the file: its files, how its values are scaled, its group.
struct ExportPart {
    InputFiles files;
    Hdf5Module module;
};

// The files of one run to export; false, after saying why, when there are none to export.
bool ExportInputs(const FileInputOptions& options, ExportPart* part) {
    std::string error;
    SampleScale scale;
    if (!ResolveInputs(options, &part->files, &error) ||
        (!part->files.packetMode && !ScaleForReading(options, part->files, true, &scale, &error))) {
        PrintError(error);
        return false;
    }
    if (part->files.packetMode) {
        PrintError(
            "packet-mode files (.txt) hold the module's text packets, not samples to "
            "export; 'orvane-log dump' shows them");
        return false;
    }
    const InputFiles& files = part->files;
    Hdf5Module& module = part->module;
    module.channels = files.channels;
    module.rate = files.rate;
    module.unsignedCodes = options.unsignedCodes;
    module.scales = scale.channels;
    module.haveMetadata = files.oneRun;
    module.metadata = files.metadata;
    module.metadataName = fs::path(files.metadataPath).filename().string();
    // The module's group: its file tag, from the metadata or the files' names.
    std::optional<SampleFileName> name =
        ParseSampleFileName(fs::path(files.paths.front()).filename().string());
    module.group = files.oneRun && !files.metadata.address.empty()
                       ? FileTagForAddress(files.metadata.address)
                   : name ? name->tag
                          : "module";
    return true;
}

// Every module of a run of several, each a group named for it. False after saying why.
bool LabParts(const ExportOptions& options, const std::string& labPath,
              std::vector<ExportPart>* parts) {
    std::vector<LabRunModule> modules;
    std::vector<std::string> skipped;
    std::string error;
    if (!ReadLabModules(labPath, &modules, &skipped, &error)) {
        PrintError(error);
        return false;
    }
    for (const std::string& line : skipped) PrintError("warning: " + line + "; not exported");
    for (const LabRunModule& module : modules) {
        FileInputOptions one = options.files;
        one.inputs = {module.metadataPath};
        one.tag.clear();
        one.run.clear();
        ExportPart part;
        if (!ExportInputs(one, &part)) return false;
        part.module.group = module.name;
        parts->push_back(std::move(part));
    }
    return true;
}

// The time of every scan, on one clock for all the parts: the runs' timelines at their one
// offset to UTC, else scan number over rate from the scan's start.
void PlaceInTime(std::vector<ExportPart>* parts) {
    std::vector<const RunMetadata*> runs;
    for (const ExportPart& part : *parts) {
        if (part.files.oneRun) runs.push_back(&part.files.metadata);
    }
    double offset = 0.0;
    const bool timeline = ScanTimes::ClockOffset(runs, &offset);
    for (ExportPart& part : *parts) {
        const RunMetadata& m = part.files.metadata;
        if (timeline && part.files.oneRun && part.module.times.FromTimeline(m.timeline, offset)) {
            continue;
        }
        part.module.times.FromRate(part.files.rate, m.hasScanStart ? m.scanStart.utcSeconds : 0.0);
    }
}

// What went into the file.
struct Exported {
    bool read = true;  // every file was read; else `error` says why not
    std::string error;
    uint64_t rows = 0, partialSamples = 0, gapCount = 0, files = 0;
};

// The files' samples into `recording`, scan by scan, with the partial scans and the gaps
// between the files; stops early on Ctrl-C.
void ExportSamples(const InputFiles& files, Hdf5Recording* recording, Exported* exported) {
    ScanAssembler scans(files.channels, {[&](const int16_t* scan, uint64_t position) {
                                             recording->AddRow(scan, position);
                                         },
                                         [&](uint64_t position, int channel, int16_t code) {
                                             recording->AddPartial(position, channel, code);
                                             ++exported->partialSamples;
                                         },
                                         [&](uint64_t row, uint64_t first, uint64_t count) {
                                             recording->AddGap(row, first, count);
                                             ++exported->gapCount;
                                         }});
    uint64_t streamEnd = 0, oddBytes = 0;
    for (const Segment& segment : SegmentsOf(files, &streamEnd)) {
        uint64_t position = segment.position;
        exported->read = exported->read && ReadStream(
                                               segment.paths,
                                               [&](const int16_t* samples, size_t count) {
                                                   if (Interrupted()) return;
                                                   scans.Add(position, samples, count);
                                                   position += count;
                                               },
                                               &oddBytes, &exported->error);
    }
    // Samples the run recorded past the last file that is there.
    if (exported->read && streamEnd > scans.next()) scans.Add(streamEnd, nullptr, 0);
    scans.Finish();
    exported->rows += scans.rows();
    exported->files += files.paths.size();
}

// Every part into the file at `path`; false with `exported->error` when one failed.
bool WriteParts(const ExportOptions& options, const std::vector<ExportPart>& parts,
                const std::string& path, Exported* exported) {
    Hdf5Recording recording;
    if (!recording.Open(path, options.compress, &exported->error)) return false;
    for (const ExportPart& part : parts) {
        if (!recording.BeginModule(part.module, &exported->error)) return false;
        ExportSamples(part.files, &recording, exported);
        if (!exported->read) return false;
        if (!recording.EndModule(&exported->error)) return false;
        if (Interrupted()) return false;
    }
    return recording.Close(&exported->error);
}

// The line that says what was written.
std::string WroteLine(const std::string& output, const std::vector<ExportPart>& parts,
                      const Exported& exported) {
    std::string holes;
    if (exported.partialSamples > 0)
        holes += ", " + Counted(exported.partialSamples, "sample") + " of partial scans";
    if (exported.gapCount > 0) holes += ", " + Counted(exported.gapCount, "gap");
    const std::string shape = parts.size() == 1
                                  ? " of " + Counted(parts.front().files.channels, "channel")
                                  : " of " + Counted(parts.size(), "module");
    return "wrote " + output + " (" + Counted(exported.rows, "scan") + shape + " from " +
           Counted(exported.files, "file") + holes + ")";
}

}  // namespace

int ExportFile(const ExportOptions& options) {
    // Ctrl-C stops the export, which then takes its unfinished file away.
    CatchInterrupts();
    if (!Hdf5ExportBuilt()) {
        PrintError(kNoHdf5Message);
        return kExitBadArguments;
    }
    // A run of several modules goes whole into one file, unless --tag or --run picks a part.
    const std::string lab =
        options.files.inputs.size() == 1 && options.files.tag.empty() && options.files.run.empty()
            ? LabRunOf(options.files.inputs.front())
            : "";
    std::vector<ExportPart> parts(lab.empty() ? 1 : 0);
    if (lab.empty() ? !OneRunPerInput(options) || !ExportInputs(options.files, &parts.front())
                    : !LabParts(options, lab, &parts)) {
        return kExitFailure;
    }
    PlaceInTime(&parts);
    const std::string output =
        !options.output.empty() ? options.output
        : lab.empty() ? DefaultOutputName(parts.front().files, options.files.inputs.front(), ".h5")
                      : fs::path(lab).stem().string() + ".h5";
    // Written under another name, which becomes the output's once the file is whole.
    const std::string partial = output + ".part";
    std::error_code ignored;
    Exported exported;
    const bool written = WriteParts(options, parts, partial, &exported);
    if (Interrupted()) {
        fs::remove(partial, ignored);
        return ReportInterrupted("exporting to " + output);
    }
    std::error_code code;
    if (written) fs::rename(partial, output, code);
    if (!written || code) {
        fs::remove(partial, ignored);
        PrintError(!written ? exported.error : "cannot write " + output + ": " + code.message());
        return kExitFailure;
    }
    PrintError(WroteLine(output, parts, exported));
    return kExitOk;
}

}  // namespace orvane::tools
