/*
 * Declares the dump, plot and export subcommands with CLI11 and binds their options to plain
 * structs that the caller owns. The three share one set of input options and one help footer.
 * CLI11 fills the structs while it parses; the callback of the chosen subcommand then checks what
 * the options' own checks cannot express and calls the function the caller passed in. The structs
 * must therefore outlive the parse.
 */
#include "tools/files/file_options.h"

#include <CLI/CLI.hpp>
#include <utility>

#include "tools/files/hdf5_recording.h"
#include "tools/shared/exit_codes.h"

namespace orvane::tools {

// The command callbacks check volts before they call chosen(), so a scale built from there on
// rests on a range in which VoltsProblem found no fault.
SampleScale FileInputOptions::Scale() const {
    return ScaleOf(volts, unsignedCodes);
}

namespace {

constexpr const char* kShapeHelp =
    "Each run writes orvane-run-*.json beside its files: channels, rate and packet mode come\n"
    "from it. An input may be that file itself, which stands for the run's files; in a folder\n"
    "with several runs, --run chooses one. Files that no run lists are read only with\n"
    "--channels. Packet-mode files (.txt) hold text packets.\n";

// CLI11 keeps references into *files, so the struct must stay at its address until parsing is
// over. An option that is not given leaves its field at the default, which ResolveInputs reads as
// unset for channels and rate.
void AddFileInputOptions(CLI::App* command, FileInputOptions* files) {
    command
        ->add_option("inputs", files->inputs,
                     "Sample files, a run's metadata file (orvane-run-*.json), or folders whose "
                     "sample files are read in written order")
        ->required()
        ->check(CLI::ExistingPath);
    // The check runs only on a value the user gives, so the default 0, outside 1..9, can still
    // mean that the metadata decides.
    command
        ->add_option("-c,--channels", files->channels,
                     "Channels per scan (default: from the run's metadata file)")
        ->check(CLI::Range(1, 9));
    // An explicit 0 passes the check and counts the same as no rate.
    command
        ->add_option("-r,--rate", files->rate,
                     "Scans per second, for times in seconds (default: from the run's metadata "
                     "file; without either, scan numbers only)")
        ->check(CLI::Range(0.0, 1e9));
    command->add_option("--tag", files->tag,
                        "With a folder: only the files of this module (e.g. 127_0_0_1)");
    command->add_option("--run", files->run,
                        "With a folder: only the files of this run, named by its metadata file "
                        "(orvane-run-2024_05_01_12_00_00.json, with or without .json) or its "
                        "start time (2024_05_01_12_00_00)");
    // The comma splits one argument into values: 10 gives {10}, and -5,5 gives {-5, 5}.
    command
        ->add_option("--volts", files->volts,
                     "Volts: RANGE for -RANGE..RANGE, or LOW,HIGH; the 65536 codes are equal "
                     "steps from LOW, so code 0 is 0 V on a range symmetric about it (export "
                     "keeps the codes and adds the conversion)")
        ->delimiter(',')
        ->expected(1, 2)
        ->allow_extra_args(false);
    command->add_flag("--unsigned", files->unsignedCodes,
                      "Read codes as 0..65535 instead of -32768..32767");
}

// Checks that CLI11 cannot express: the shape of the voltage range.
void CheckVolts(const FileInputOptions& files) {
    // An empty text means no problem. The exception is CLI11's own type, so it leaves the parse in
    // the same way as a failed check of an option.
    const std::string problem = VoltsProblem(files.volts);
    if (!problem.empty()) throw CLI::ValidationError("--volts", problem);
}

}  // namespace

void AddDumpCommand(CLI::App* app, DumpOptions* dump, std::function<void()> chosen) {
    CLI::App* command = app->add_subcommand(
        "dump",
        "Write samples as CSV: a header row, then one row per scan with its number, its time "
        "when the rate is known, and one column per channel");
    command->footer(std::string(kShapeHelp) + ExitCodeHelp());
    AddFileInputOptions(command, &dump->files);
    command->add_option("-o,--output", dump->output, "CSV file; - or none: standard output");
    // The lambda owns chosen and keeps the dump pointer, as both are used only after this method
    // has returned.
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
    command->add_option("-o,--output", plot->output,
                        "SVG file (- for standard output; default: in the current folder, named "
                        "for the run, e.g. orvane-run-2024_05_01_12_00_00.svg)");
    // The default shown in the help is read from plot->width at this moment, so it has to be set
    // before the command is added.
    command->add_option("--width", plot->width, "Width of the plot area in pixels")
        ->check(CLI::Range(100, 20000))
        ->capture_default_str();
    command->callback([plot, chosen = std::move(chosen)] {
        CheckVolts(plot->files);
        chosen();
    });
}

void AddExportCommand(CLI::App* app, ExportOptions* exportOptions, std::function<void()> chosen) {
    CLI::App* command = app->add_subcommand(
        "export",
        "Write a run's samples into a file that analysis tools open directly: --hdf5 for HDF5 "
        "(raw codes, scans x channels, with the run's description as attributes)");
    command->footer(std::string(kShapeHelp) + ExitCodeHelp());
    AddFileInputOptions(command, &exportOptions->files);
    // The flag is registered in either build, so the command parses alike and its help tells when
    // HDF5 is absent.
    const std::string notBuilt =
        Hdf5ExportBuilt() ? "" : " (not available in this build of orvane-log: it has no HDF5)";
    command->add_flag("--hdf5", exportOptions->hdf5, "Write HDF5" + notBuilt)->required();
    command->add_option("-o,--output", exportOptions->output,
                        "The file to write (default: in the current folder, named for the run, "
                        "e.g. orvane-run-2024_05_01_12_00_00.h5); replaced when it exists");
    command->add_flag("--compress", exportOptions->compress,
                      "Shuffle and deflate the samples (smaller, slower to write)");
    command->callback([exportOptions, chosen = std::move(chosen)] {
        CheckVolts(exportOptions->files);
        // Dump and plot take - as standard output; here it is refused before chosen() runs, so it
        // cannot be taken for a file name.
        if (exportOptions->output == "-") {
            throw CLI::ValidationError("--output",
                                       "an HDF5 file cannot go to standard output; give a file");
        }
        chosen();
    });
}

}  // namespace orvane::tools
