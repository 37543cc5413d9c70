// orvane-log plot: sample files as an SVG picture.
#include "tools/cli/plot_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "tools/base/exit_codes.h"
#include "tools/base/messages.h"
#include "tools/base/plural.h"
#include "tools/cli/file_input_flags.h"
#include "tools/records/input_files.h"
#include "tools/records/output_name.h"
#include "tools/records/run_scales.h"
#include "tools/records/sample_reader.h"
#include "tools/records/svg_plot.h"

namespace fs = std::filesystem;

namespace orvane::tools {

namespace {

// "SIM1 (id 0xA5) at 127.0.0.1, started 2024-05-01T12:00:00+02:00" for a run; the first
// input's name otherwise.
std::string TitleOf(const InputFiles& files, const PlotCommandOptions& options) {
    if (files.oneRun) {
        const RunMetadata& m = files.metadata;
        std::string module = m.identity.IsNull() ? "module" : m.identity["name"].AsString();
        if (!m.identity.IsNull()) {
            char id[32];
            // Pads to two digits: 5 gives 0x05, 165 gives 0xA5. Even 16 digits make 25 bytes with
            // the end mark, within id's 32.
            std::snprintf(id, sizeof id, " (id 0x%02llX)",
                          static_cast<unsigned long long>(m.identity["id"].AsInteger()));
            module += id;
        }
        return module + " at " + m.address + ", started " + m.startTime;
    }
    std::string name = fs::path(options.files.inputs.front()).filename().string();
    // "runs/" has an empty filename, so the input is then shown as typed.
    if (name.empty()) name = options.files.inputs.front();
    return name + (options.files.inputs.size() > 1 ? " and more" : "");
}

// The rate the run measured (scans over the time they took) where it is known, so that a
// module that streams faster or slower than asked is drawn on its own time; else the
// asked rate. --rate overrides both.
double TimeAxisRate(const InputFiles& files, const PlotCommandOptions& options) {
    if (options.files.rate > 0) return options.files.rate;
    if (files.oneRun && files.metadata.measuredRate > 0) return files.metadata.measuredRate;
    return files.rate;
}

// The scans that --from and --to choose of `scans`, as the time axis counts them. False
// (and why) for a range with no scan in it.
bool ScanRange(const PlotCommandOptions& options, double rate, uint64_t scans, uint64_t* first,
               uint64_t* count) {
    // Without a rate, one unit of --from and --to is one scan.
    const double perSecond = rate > 0.0 ? rate : 1.0;
    const double end = static_cast<double>(scans);
    // Rounds outward to whole scans: at 1000 scans/s, 0.0015 to 0.0018 s becomes 1 to 2, one scan.
    // The 1e-9 absorbs floating-point error: 0.29 s at 100 scans/s computes as 28.999999999999996,
    // which floor alone would make 28 instead of 29.
    const double from = std::min(end, std::floor(options.from * perSecond + 1e-9));
    const double to =
        options.to < 0.0 ? end : std::min(end, std::ceil(options.to * perSecond - 1e-9));
    // Tested before the empty range below, so that a reversed range is not reported as files that
    // are too short.
    if (options.to >= 0.0 && options.to <= options.from) {
        PrintError("--to must come after --from");
        return false;
    }
    // With 2000 scans at 1000 scans/s, --from 3 is cut to 2000, the end, and fails here; so does
    // an input without a whole scan.
    if (!(to > from)) {
        PrintError("--from: the files end before it (" + Counted(scans, "scan") + ")");
        return false;
    }
    *first = static_cast<uint64_t>(from);
    *count = static_cast<uint64_t>(to - from);
    return true;
}

}  // namespace

// The options write into *plot through pointers, and the callback keeps one too, so *plot must
// outlive the parse. Its defaults must be set beforehand: capture_default_str puts the current
// value into the help.
void AddPlotOptions(CLI::App* command, PlotCommandOptions* plot) {
    command->footer(std::string(kShapeHelp) + ExitCodeHelp());
    AddFileInputOptions(command, &plot->files);
    command->add_option("-o,--output", plot->output,
                        "SVG file (- for standard output; default: in the current folder, named "
                        "for the run, e.g. orvane-run-2024_05_01_12_00_00.svg)");
    command->add_option("--width", plot->width, "Width of the plot area in pixels")
        ->check(CLI::Range(100, 20000))
        ->capture_default_str();
    command
        ->add_option("--from", plot->from,
                     "Draw from this time on: seconds from the run's first scan (scans when "
                     "the rate is not known)")
        ->check(CLI::Range(0.0, 1e12));
    // The check starts at 0, so the negative value for "to the end" stays reserved for a missing
    // --to.
    command
        ->add_option("--to", plot->to,
                     "Draw up to this time, as --from counts it (default: the end)")
        ->check(CLI::Range(0.0, 1e12));
    // 0 to 7 is a first limit, before any file is known; PlotSvg compares the numbers with the
    // files' channels.
    command
        ->add_option("--show-channels", plot->shown,
                     "Draw only these channels, in this order (numbers from 0, e.g. 0,3)")
        ->delimiter(',')
        ->check(CLI::Range(0, 7));
    command->callback([plot] { CheckVolts(plot->files); });
}

// Settles the shape, range and scale first, then streams the samples into the picture, and opens
// the output last, so a failed read leaves an existing SVG untouched. Options that do not fit the
// files give kExitBadArguments; trouble with inputs, scale or output gives kExitFailure.
int PlotSvg(const PlotCommandOptions& options) {
    InputFiles files;
    if (!FindInputs(options.files, &files)) return kExitFailure;
    if (files.packetMode) {
        PrintError(
            "packet-mode files (.txt) hold the module's text packets, not samples to "
            "plot; 'orvane-log dump' shows them");
        return kExitFailure;
    }
    const uint64_t channels = static_cast<uint64_t>(files.channels);
    // Whole scans only, counted file by file: each file begins with a whole scan.
    const uint64_t scans = WholeScans(files.paths, static_cast<uint32_t>(files.channels));

    PlotOptions plot;
    plot.channels = files.channels;
    plot.sampleRate = TimeAxisRate(files, options);
    for (int channel : options.shown) {
        // Channels count from 0: with two channels, 2 passes the option's own check but is refused
        // here.
        if (channel >= files.channels) {
            PrintError("--show-channels: the files have " + Counted(channels, "channel") +
                       " (0 to " + std::to_string(files.channels - 1) + "), not channel " +
                       std::to_string(channel));
            return kExitBadArguments;
        }
    }
    plot.shown = options.shown;
    uint64_t drawn = scans;
    if (!ScanRange(options, plot.sampleRate, scans, &plot.firstScan, &drawn)) {
        return kExitBadArguments;
    }
    std::string error;
    if (!ScaleForReading(options.files, files, false, &plot.scale, &error)) {
        PrintError(error);
        return kExitFailure;
    }
    plot.width = options.width;
    // Counts the whole input, even when --from and --to draw a part of it.
    const std::string shape = Counted(scans, "scan") + " of " + Counted(channels, "channel");
    plot.title = TitleOf(files, options) + "  (" + shape + ", values in " +
                 (plot.scale.volts          ? "volts"
                  : plot.scale.PerChannel() ? "each channel's unit"
                                            : "codes") +
                 ")";
    SvgPlot picture(plot, drawn);
    std::vector<FileRest> rests;
    // The files are read without a range; plot.firstScan and drawn carry the chosen one to the
    // picture.
    if (!ReadSamples(
            files.paths, static_cast<uint32_t>(files.channels),
            [&](const int16_t* samples, size_t count) { picture.Add(samples, count); }, &rests,
            &error)) {
        PrintError(error);
        return kExitFailure;
    }
    // A rest is reported but does not stop the plot, which may still end with kExitOk.
    if (!rests.empty()) PrintError(DescribeRests(rests, static_cast<uint32_t>(files.channels)));
    // Into the current folder unless told otherwise; "-" is standard output.
    const std::string output = options.output.empty()
                                   ? DefaultOutputName(files, options.files.inputs.front(), ".svg")
                                   : options.output;
    std::ofstream file;
    if (output != "-") file.open(output, std::ios::binary | std::ios::trunc);
    std::ostream& out = output == "-" ? std::cout : file;
    out << picture.Render();
    // Flushing and closing bring out errors of buffered writes, such as a full disk, before the
    // state is tested. A file that could not be opened has already failed and is caught by the
    // same test.
    out.flush();
    if (file.is_open()) file.close();
    if (!out || (output != "-" && !file)) {
        PrintError("cannot write " + (output == "-" ? std::string("standard output") : output));
        return kExitFailure;
    }
    // With "-" standard output carries the picture, so no message follows.
    if (output != "-") {
        PrintError("wrote " + output + " (" + shape + " from " +
                   Counted(files.paths.size(), "file") + ")");
    }
    return kExitOk;
}

}  // namespace orvane::tools
