// orvane-log run: its options, read once, and the choice between the run of one module
// and that of several.
#include "tools/cli/run_command.h"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <map>
#include <string>

#include "OrvaneLogger/orvane.h"
#include "tools/acquisition/run_plan.h"
#include "tools/acquisition/stage_plan.h"
#include "tools/base/exit_codes.h"
#include "tools/base/interrupt.h"
#include "tools/base/live_view_availability.h"
#include "tools/base/messages.h"
#include "tools/cli/module_flags.h"
#include "tools/cli/run_road.h"
#include "tools/cli/several_modules.h"
#include "tools/records/run_scales.h"
#include "tools/records/sample_scale.h"
#include "tools/views/run_live_view.h"

namespace orvane::tools {

namespace {

// Shown below the options, ahead of the exit codes. The code ranges are written out here, while
// AddScanOptions checks against ORVANE_CODE_MIN and ORVANE_CODE_MAX, so the two must be kept in
// step. By the rule for --seconds, 2.5 s at 1000 scans/s is a target of 2500 scans.
constexpr const char* kCodesHelp =
    "Codes, sent to the module as they are given:\n"
    "  --gain G         the module's gain code for its input range (0-9; see the module's\n"
    "                   manual for the range each code selects)\n"
    "  --trigger T      0 and 2: the acquisition ends at the target, or after a time without\n"
    "                   data that follows from the rate; 1: the same, but without that limit\n"
    "                   (the module may wait for a trigger); 8: packet mode, the module sends\n"
    "                   text packets, stored in .txt files, and targets count packets; 3-7 and\n"
    "                   9: the library does not stop at the target, the tool does\n"
    "  --scan-mode M    the module's scan mode (0-9), passed on unchanged\n"
    "  --acq-mode A     the module's acquisition mode (0-3), passed on unchanged\n"
    "Counts: a scan is one sample of every channel. --scans and --seconds end the run on a\n"
    "whole scan. --seconds N is a count too: N x --rate scans, at the rate asked of the\n"
    "module (the run takes longer when the module sends slower); a module that sends\n"
    "nothing ends the run after N seconds. In packet mode --seconds is time from the first\n"
    "packet.\n";

// The module (or modules) and, for a run of several, the run file.
void AddModuleChoice(CLI::App* command, RunOptions* run) {
    AddModuleOptions(command, &run->module, &run->addresses);
    CLI::Option* runFile =
        command
            ->add_option("--run-file", run->runFile,
                         "A run of several modules: a JSON file with the run's settings and "
                         "\"modules\", a list of objects each with its \"address\" and any "
                         "settings of its own (see the README); it replaces the module and "
                         "scan options")
            ->check(CLI::ExistingFile);
    // excludes acts when both options are given, so the default of --modules does not clash with a
    // run file. The clash with --address is left to CheckRunOptions, which allows --modules 1
    // beside it.
    command
        ->add_option("--modules", run->modules,
                     "Without --address: start this many simulated modules, on consecutive "
                     "loopback addresses from --embedded-address, and log them all in one run")
        ->check(CLI::Range(1, 64))
        ->excludes(runFile)
        ->capture_default_str();
}

// The scan asked of the module.
void AddScanOptions(CLI::App* command, RunOptions* run) {
    // This count also feeds the calibration, volts and --target checks in CheckRunOptions.
    command->add_option("-c,--channels", run->channels, "Channels per scan")
        ->check(CLI::Range(ORVANE_CHANNELS_MIN, ORVANE_CHANNELS_MAX))
        ->capture_default_str();
    command->add_option("-r,--rate", run->rate, "Sample rate in scans per second")
        ->check(CLI::Range(ORVANE_RATE_MIN, ORVANE_RATE_MAX))
        ->capture_default_str();
    command->add_option("-g,--gain", run->gain, "Gain code (see Codes below)")
        ->check(CLI::Range(ORVANE_CODE_MIN, ORVANE_CODE_MAX))
        ->capture_default_str();
    // The number decides more than the trigger: 8 switches the run to packet mode, in which
    // targets count packets and --target need not be a multiple of the channels.
    command->add_option("-t,--trigger", run->trigger, "Trigger mode (see Codes below)")
        ->check(CLI::Range(ORVANE_CODE_MIN, ORVANE_CODE_MAX))
        ->capture_default_str();
    command->add_option("--scan-mode", run->scanMode, "Scan mode code (see Codes below)")
        ->check(CLI::Range(ORVANE_CODE_MIN, ORVANE_CODE_MAX))
        ->capture_default_str();
    command->add_option("--acq-mode", run->acqMode, "Acquisition mode code (see Codes below)")
        ->check(CLI::Range(0, 3))
        ->capture_default_str();
}

// When the run ends and how its files are cut.
void AddEndsAndFiles(CLI::App* command, RunOptions* run) {
    // Both limits are cast because CLI::Range takes two values of one type, and the 1 is cast
    // before the shift, since 1 << 60 would overflow a 32-bit int. The handle lets --target
    // exclude this option.
    CLI::Option* scans =
        command
            ->add_option("-n,--scans", run->scans,
                         "Stop after this many scans (packets in packet mode); 0: no target")
            ->check(CLI::Range(static_cast<uint64_t>(0), static_cast<uint64_t>(1) << 60));
    // Samples, not scans: 4000 with 4 channels is the same end as --scans 1000. CheckRunOptions
    // refuses a number that would end inside a scan.
    command
        ->add_option("--target", run->target,
                     "The same target in samples: a whole number of scans (packets in packet "
                     "mode)")
        ->check(CLI::Range(static_cast<uint64_t>(0), static_cast<uint64_t>(1) << 60))
        ->excludes(scans);
    command
        ->add_option("-s,--seconds", run->seconds,
                     "Log this many seconds of scans: seconds x rate scans at the asked rate; "
                     "0: no duration")
        ->check(CLI::Range(0.0, 1e9))
        ->capture_default_str();
    command
        ->add_option("-m,--file-minutes", run->fileMinutes,
                     "Start a new file when the current one is this many minutes old (0: a new "
                     "file at every receive)")
        ->check(CLI::Range(0, 35791))
        ->capture_default_str();
    // Two validators are joined by &, and both must accept the text. Range alone would let 0.05
    // through; the second allows 0 for no limit and otherwise asks for kMinFileMib or more.
    command
        ->add_option("--file-mib", run->fileMib,
                     "Also start a new file before the current one passes this many MiB (a "
                     "number, at least 0.1; 0: no size limit); files begin on whole scans")
        ->check(CLI::Range(0.0, kMaxFileMib) &
                CLI::Validator(
                    [](std::string& text) {
                        // strtod turns text that is no number into 0, which the test below
                        // accepts; Range is what refuses such text.
                        const double mib = std::strtod(text.c_str(), nullptr);
                        // An empty string tells CLI11 that the value is accepted; other text is
                        // the error shown.
                        return mib == 0.0 || mib >= kMinFileMib
                                   ? std::string()
                                   : std::string("must be 0 or at least 0.1");
                    },
                    "0 or at least 0.1"))
        ->capture_default_str();
    // Names become their numbers before the value is stored, without regard to case: Day, day and
    // 3 each store 3. CheckedTransformer also takes the numbers in the map, so 5 is refused, as it
    // has no entry.
    command
        ->add_option("--folder-mode", run->folderMode,
                     "Sub-folders: none (0), minute (1), hour (2), day (3), month (4) or weekday "
                     "(6: one per weekday of the month), by name or number")
        ->transform(CLI::CheckedTransformer(
            std::map<std::string, int>{
                {"none", 0}, {"minute", 1}, {"hour", 2}, {"day", 3}, {"month", 4}, {"weekday", 6}},
            CLI::ignore_case))
        ->capture_default_str();
    command->add_option("-o,--folder", run->folder, "Folder for the files (made if missing)")
        ->capture_default_str();
    command
        ->add_option("--calibration", run->calibration,
                     "A calibration file (orvane-calibration/1): each channel's name, unit and "
                     "scale, recorded in the run's metadata for dump, plot, export and Python")
        ->check(CLI::ExistingFile);
    command
        ->add_option("--stall-seconds", run->stallSeconds,
                     "Warn when no sample has come for this many seconds")
        ->check(CLI::Range(0.1, 1e6))
        ->capture_default_str();
}

// What the tool prints and what it asks of the library.
void AddOutputOptions(CLI::App* command, RunOptions* run) {
    command->add_flag("-q,--quiet", run->quiet, "No progress output, only the summary");
    command->add_flag("--json", run->json,
                      "The summary as one JSON object on standard output; progress goes to "
                      "standard error");
    command->add_flag("--library-log", run->libraryLog,
                      "Keep the library's diagnostic log of the run in "
                      "FOLDER/orvane-library-log/d/Debug/execption.txt");
    command->add_flag("--zero-wait-poll", run->zeroWaitPoll,
                      "Poll the data connection without pause (the library's default: one "
                      "busy core per acquisition) instead of waiting up to 1 ms for data");
    // By the rule in the help text, 1000 scans/s of 4 channels make 16,000 samples in 4 s, so the
    // least size of 65536 applies; 10,000 scans/s make 160,000.
    command
        ->add_option("--ring-samples", run->ringSamples,
                     "The library's ring of the newest samples, which the live stream "
                     "(--serve's /api/tap) reads, in samples; 0: 4 s of the stream, at "
                     "least 65536")
        ->check(CLI::Range(0, 1 << 26))
        ->capture_default_str();
    command->add_flag("--fast", run->module.fast,
                      "The embedded module streams as fast as it can instead of at the rate");
}

// The live view.
void AddLiveViewOptions(CLI::App* command, RunOptions* run) {
    // Where the live view is left out, the options stay (so that --serve gets a clear
    // refusal rather than "unknown option") and say so.
    const std::string notBuilt =
        LiveViewBuilt() ? "" : " (not available in this build of orvane-log: it has no live view)";
    command->add_option("--serve", run->serve,
                        "While the run goes on, serve a live view (page, /status, /metrics) "
                        "on [ADDRESS:]PORT; 127.0.0.1 unless an address is given, and any "
                        "address beyond loopback needs a token" +
                            notBuilt);
    // CLI11 reads ORVANE_LIVE_TOKEN when the option is not on the command line; a typed token wins
    // over the variable.
    command
        ->add_option("--serve-token", run->serveToken,
                     "The token the live view asks of every request (at least 16 letters, "
                     "digits or -._~); made and printed at the start when an address beyond "
                     "loopback is served without one" +
                         notBuilt)
        ->envname("ORVANE_LIVE_TOKEN");
    command
        ->add_option("--serve-linger", run->serveLinger,
                     "Keep serving the live view this many seconds after the summary (Ctrl-C "
                     "ends it sooner)" +
                         notBuilt)
        ->check(CLI::Range(0.0, 86400.0))
        ->capture_default_str();
    // One value or two: 5 stands for -5..5, the same as -5,5, and 0,10 for 0..10. Whether the
    // values will do is left to VoltsProblem in CheckRunOptions.
    command
        ->add_option("--volts", run->volts,
                     "The live view shows volts: RANGE for -RANGE..RANGE, or LOW,HIGH; the code "
                     "range maps linearly onto it, as dump and plot do" +
                         notBuilt)
        ->delimiter(',')
        ->expected(1, 2)
        ->allow_extra_args(false);
    // The same 16 bits read two ways: 0xFFFF is -1 by default and 65535 with this flag.
    command->add_flag("--unsigned", run->unsignedCodes,
                      "The live view reads codes as 0..65535 instead of -32768..32767" + notBuilt);
}

// Checks that CLI11 cannot express; takes the one --address as the module's.
void CheckRunOptions(RunOptions& run) {
    // These checks run from the command's callback, after the options are parsed, and throw
    // CLI::ValidationError so that a failure is reported like any other bad option.
    if (!run.runFile.empty() && !run.addresses.empty()) {
        throw CLI::ValidationError("--run-file",
                                   "the run file lists the modules; give no --address");
    }
    if (run.modules > 1 && !run.addresses.empty()) {
        throw CLI::ValidationError("--modules", "simulated modules are for runs without --address");
    }
    // Without --address, module.address keeps its value; with several, the list stays in
    // run.addresses.
    if (run.addresses.size() == 1) run.module.address = run.addresses.front();
    std::string error;
    // Fills run.scales, which the checks below use, so it must come before them. Without
    // --calibration, run.scales stays as it was constructed.
    if (!run.calibration.empty() && !ReadCalibrationFile(run.calibration, &run.scales, &error)) {
        throw CLI::ValidationError("--calibration", error);
    }
    const std::string beyond = run.scales.BeyondChannels(run.channels, run.calibration);
    // With a run file the result is dropped: the file replaces the scan options, so run.channels
    // need not match its modules.
    if (!beyond.empty() && run.runFile.empty()) throw CLI::ValidationError("--calibration", beyond);
    const std::string voltsProblem = VoltsProblem(run.volts);
    if (!voltsProblem.empty()) throw CLI::ValidationError("--volts", voltsProblem);
    // The scale built here is thrown away; the call is made for its error, so that a scale the
    // live view cannot use is refused before the run starts. It relies on run.scales and run.volts
    // having passed the checks above.
    SampleScale shown;
    if (run.runFile.empty() &&
        !ScaleForLiveView(run.scales, "--calibration " + run.calibration, run.volts,
                          run.unsignedCodes, run.channels, &shown, &error)) {
        throw CLI::ValidationError("--volts", error);
    }
    // 1000 samples of 3 channels leave a rest of 1 and are refused; 999 make 333 scans. 0 means no
    // target, and in packet mode the target counts packets, so neither is tested.
    if (run.target > 0 && !run.packetMode() &&
        run.target % static_cast<uint64_t>(run.channels) != 0) {
        throw CLI::ValidationError("--target", std::to_string(run.target) +
                                                   " samples are not a whole number of "
                                                   "scans of " +
                                                   std::to_string(run.channels) +
                                                   " channels; give --scans instead");
    }
}

}  // namespace

// The RunOptions live inside *options and the parser holds pointers into them, so *options must
// not be emptied or given another value before the parse is over. emplace comes first so that the
// defaults are in place when capture_default_str reads them.
void AddRunOptions(CLI::App* command, std::any* options, const Arguments& arguments) {
    RunOptions* run = &options->emplace<RunOptions>();
    run->commandLine = arguments;
    command->footer(std::string(kCodesHelp) + ExitCodeHelp());
    AddModuleChoice(command, run);
    AddScanOptions(command, run);
    AddEndsAndFiles(command, run);
    AddOutputOptions(command, run);
    AddLiveViewOptions(command, run);
    // Captures the pointer by value, as the local variable is gone when the parse calls back; the
    // object it points to remains in *options.
    command->callback([run] { CheckRunOptions(*run); });
}

// Interrupts are caught before a module is reached, so that Ctrl-C counts during the connection
// too. A run of one module goes to LogOneModule, where StartRun checks the live view's options;
// for several modules that check is made here.
int RunLogging(const RunOptions& options) {
    CatchInterrupts();
    if (!options.SeveralModules()) return LogOneModule(options);
    RunPlan plan;
    std::string error;
    if (!PlanFromCommandLine(options, &plan, &error)) {
        PrintError(error);
        return kExitBadArguments;
    }
    // Comes before RunSeveralModules, so that live view options that cannot work end the command
    // as bad arguments before the run begins.
    error = RunLiveView::Problem(ServePlanOf(options));
    if (!error.empty()) {
        PrintError(error);
        return kExitBadArguments;
    }
    return RunSeveralModules(plan);
}

}  // namespace orvane::tools
