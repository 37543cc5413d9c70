#include "tools/files/file_options.h"

#include <CLI/CLI.hpp>
#include <utility>

#include "tools/shared/exit_codes.h"

namespace orvane::tools {

SampleScale FileInputOptions::Scale() const {
    SampleScale scale;
    scale.unsignedCodes = unsignedCodes;
    if (volts.size() == 1) {
        scale.volts = true;
        scale.low = -volts[0];
        scale.high = volts[0];
    } else if (volts.size() == 2) {
        scale.volts = true;
        scale.low = volts[0];
        scale.high = volts[1];
    }
    return scale;
}

namespace {

constexpr const char* kShapeHelp =
    "Each run writes orvane-run-*.json beside its files: channels, rate and packet mode come\n"
    "from it. Files that no run lists are read only with --channels. Packet-mode files\n"
    "(.txt) hold text packets.\n";

void AddFileInputOptions(CLI::App* command, FileInputOptions* files) {
    command
        ->add_option("inputs", files->inputs,
                     "Sample files, or folders whose sample files are read in written order")
        ->required()
        ->check(CLI::ExistingPath);
    command
        ->add_option("-c,--channels", files->channels,
                     "Channels per scan (default: from the run's metadata file)")
        ->check(CLI::Range(1, 9));
    command
        ->add_option("-r,--rate", files->rate,
                     "Scans per second, for times in seconds (default: from the run's metadata "
                     "file; without either, scan numbers only)")
        ->check(CLI::Range(0.0, 1e9));
    command->add_option("--tag", files->tag,
                        "With a folder: only the files of this module (e.g. 127_0_0_1)");
    command
        ->add_option("--volts", files->volts,
                     "Show volts: RANGE for -RANGE..RANGE, or LOW,HIGH; the code range maps "
                     "linearly onto it")
        ->delimiter(',')
        ->expected(1, 2)
        ->allow_extra_args(false);
    command->add_flag("--unsigned", files->unsignedCodes,
                      "Read codes as 0..65535 instead of -32768..32767");
}

// Checks that CLI11 cannot express: the shape of the voltage range.
void CheckVolts(const FileInputOptions& files) {
    if (files.volts.size() == 1 && !(files.volts[0] > 0.0f)) {
        throw CLI::ValidationError("--volts", "a single RANGE must be greater than 0");
    }
    if (files.volts.size() == 2 && !(files.volts[0] != files.volts[1])) {
        throw CLI::ValidationError("--volts", "LOW and HIGH must differ");
    }
}

}  // namespace

void AddDumpCommand(CLI::App* app, DumpOptions* dump, std::function<void()> chosen) {
    CLI::App* command = app->add_subcommand(
        "dump",
        "Write samples as CSV: a header row, then one row per scan with its number, its time "
        "when the rate is known, and one column per channel");
    command->footer(std::string(kShapeHelp) + ExitCodeHelp());
    AddFileInputOptions(command, &dump->files);
    command->add_option("-o,--output", dump->output, "CSV file (default: standard output)");
    command->callback([dump, chosen = std::move(chosen)] {
        CheckVolts(dump->files);
        chosen();
    });
}

void AddPlotCommand(CLI::App* app, PlotCommandOptions* plot, std::function<void()> chosen) {
    CLI::App* command =
        app->add_subcommand("plot", "Draw the channels over time as an SVG picture");
    command->footer(std::string(kShapeHelp) + ExitCodeHelp());
    AddFileInputOptions(command, &plot->files);
    command->add_option(
        "-o,--output", plot->output,
        "SVG file (default: the input with the extension .svg; for a folder, plot.svg in it)");
    command->add_option("--width", plot->width, "Width of the plot area in pixels")
        ->check(CLI::Range(100, 20000))
        ->capture_default_str();
    command->callback([plot, chosen = std::move(chosen)] {
        CheckVolts(plot->files);
        chosen();
    });
}

}  // namespace orvane::tools
