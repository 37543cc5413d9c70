/*
 * Binds the command-line options of the sample-reading subcommands to one FileInputOptions and
 * turns the parsed result into files to read. AddFileInputOptions only stores pointers into the
 * caller's struct, which CLI11 fills later, so the struct must outlive parsing. CheckVolts and
 * FindInputs both work on the filled struct: the first rejects a malformed voltage range by
 * exception, the second resolves the inputs and prints errors and warnings.
 */
#include "tools/cli/file_input_flags.h"

#include <CLI/CLI.hpp>

#include "OrvaneLogger/orvane.h"
#include "tools/base/messages.h"
#include "tools/records/sample_scale.h"

namespace orvane::tools {

const char* const kShapeHelp =
    "Each run writes orvane-run-*.json beside its files: channels, rate and packet mode come\n"
    "from it. An input may be that file itself, which stands for the run's files; in a folder\n"
    "with several runs, --run chooses one. Files that no run lists are read only with\n"
    "--channels. Packet-mode files (.txt) hold text packets.\n";

void AddFileInputOptions(CLI::App* command, FileInputOptions* files) {
    // ExistingPath accepts files and folders alike, whereas --calibration below takes only a file.
    // A path that does not exist fails during parsing, before FindInputs is reached.
    command
        ->add_option("inputs", files->inputs,
                     "Sample files, a run's metadata file (orvane-run-*.json), or folders whose "
                     "sample files are read in written order")
        ->required()
        ->check(CLI::ExistingPath);
    command
        ->add_option("-c,--channels", files->channels,
                     "Channels per scan (default: from the run's metadata file)")
        ->check(CLI::Range(ORVANE_CHANNELS_MIN, ORVANE_CHANNELS_MAX));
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
    // The comma delimiter makes "0,5" two values, while "10" stays one, and expected(1, 2) admits
    // both. With 10, a step is 20/65536 V, about 0.305 mV, and code 0 lies 32768 steps above -10
    // V, at 0 V.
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
    command
        ->add_option("--calibration", files->calibration,
                     "A calibration file (orvane-calibration/1) giving channels a scale: name, "
                     "unit, and a range or a factor and offset; for a run that recorded none "
                     "(one that did keeps its own: a different one is refused)")
        ->check(CLI::ExistingFile);
    command->add_flag("--scaled", files->scaled,
                      "Values in each channel's unit, by the scales the run recorded (or "
                      "--calibration gives); a channel without one stays in codes");
}

// Checks that CLI11 cannot express: the shape of the voltage range.
void CheckVolts(const FileInputOptions& files) {
    // An empty text means that the range is acceptable. Call this from a subcommand's callback, as
    // export does, so that the exception takes the same way out as CLI11's own parse errors.
    const std::string problem = VoltsProblem(files.volts);
    if (!problem.empty()) throw CLI::ValidationError("--volts", problem);
}

bool FindInputs(const FileInputOptions& options, InputFiles* files) {
    std::string error;
    if (!ResolveInputs(options, files, &error)) {
        PrintError(error);
        return false;
    }
    // Warnings do not change the result: the caller still gets true and goes on with the files.
    // When resolving fails, only the error is printed.
    for (const std::string& warning : files->warnings) PrintError(warning);
    return true;
}

}  // namespace orvane::tools
