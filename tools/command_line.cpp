/*
 * Binds the fields of the caller's CommandLine to options of a local CLI11 parser, so parsing
 * writes straight into that struct and an option left out keeps the default its field has. One
 * sub-command must be given, and its callback, which runs once its options are converted, records
 * which one it was. Range checks stand beside the options; the voltage range is checked in the
 * dump and plot callbacks. A failed check of either kind leaves as an exception, which
 * ParseCommandLine turns into an exit code.
 */
#include "tools/command_line.h"

#include <CLI/CLI.hpp>

#include "tools/exit_codes.h"

namespace orvane::tools {

// The number of values picks the meaning: {5} gives -5..5, {0, 10} is taken as written, and an
// empty list leaves the range fields at SampleScale's defaults. The values themselves are not
// checked here; CheckVolts does that during parsing.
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

// Shared by run and info, each with a ModuleOptions of its own. An empty address is what
// embedded() tests, so no default may be put into it.
void AddModuleOptions(CLI::App* command, ModuleOptions* module) {
    command
        ->add_option("-a,--address", module->address,
                     "Module address (dotted IPv4). Without it the simulated module is started "
                     "in this process")
        ->check(CLI::ValidIPV4);
    // Port 0 is refused as well as anything over 65535, so EmbeddedModule::Start can narrow both
    // ports to uint16_t without changing them.
    command->add_option("--command-port", module->commandPort, "Module's command port")
        ->check(CLI::Range(1, 65535))
        ->capture_default_str();
    command->add_option("--data-port", module->dataPort, "Module's data port")
        ->check(CLI::Range(1, 65535))
        ->capture_default_str();
    command
        ->add_option("--embedded-address", module->embeddedAddress,
                     "Loopback address on which the simulated module listens when no "
                     "--address is given")
        ->check(CLI::ValidIPV4)
        ->capture_default_str();
}

void AddFileInputOptions(CLI::App* command, FileInputOptions* files) {
    // ExistingPath tests each input while parsing, so a mistyped name ends with kExitBadArguments
    // rather than with the kExitFailure of DumpCsv.
    command
        ->add_option("inputs", files->inputs,
                     "Sample files, or folders whose sample files are read in written order")
        ->required()
        ->check(CLI::ExistingPath);
    command->add_option("-c,--channels", files->channels, "Channels per scan")
        ->check(CLI::Range(1, 9))
        ->capture_default_str();
    command->add_option("--tag", files->tag,
                        "With a folder: only the files of this module (e.g. 127_0_0_1)");
    // One argument can hold both ends, because the comma splits it: 0,10 arrives as two values and
    // 5 as one. CheckVolts and Scale() go by that count to choose between LOW,HIGH and RANGE.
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
    // The negated comparison also refuses NaN, for which > is false, together with 0 and negative
    // values.
    if (files.volts.size() == 1 && !(files.volts[0] > 0.0f)) {
        throw CLI::ValidationError("--volts", "a single RANGE must be greater than 0");
    }
    // LOW above HIGH passes, so 10,-10 is accepted and 5,5 is not: equal ends would leave the code
    // range no span to map onto.
    if (files.volts.size() == 2 && !(files.volts[0] != files.volts[1])) {
        throw CLI::ValidationError("--volts", "LOW and HIGH must differ");
    }
}

}  // namespace

int ParseCommandLine(int argc, const char* const* argv, CommandLine* line, std::ostream& out,
                     std::ostream& err) {
    CLI::App app{"orvane-log: log and look at the data of Orvane acquisition modules.",
                 "orvane-log"};
    app.footer(ExitCodeHelp());
    // Exactly one: giving no sub-command is a parse error too, so a return of -1 means that one of
    // the callbacks below has set the command.
    app.require_subcommand(1);

    RunOptions& run = line->run;
    CLI::App* runCommand = app.add_subcommand(
        "run",
        "Connect to a module, configure the scan, log into a folder until the target, the "
        "duration or Ctrl-C, then summarise the files");
    runCommand->footer(ExitCodeHelp());
    AddModuleOptions(runCommand, &run.module);
    runCommand->add_option("-c,--channels", run.channels, "Channels per scan")
        ->check(CLI::Range(1, 8))
        ->capture_default_str();
    runCommand->add_option("-r,--rate", run.rate, "Sample rate in scans per second")
        ->check(CLI::Range(1, 1000000))
        ->capture_default_str();
    runCommand->add_option("-g,--gain", run.gain, "Gain code")
        ->check(CLI::Range(0, 9))
        ->capture_default_str();
    runCommand
        ->add_option("-t,--trigger", run.trigger,
                     "Trigger mode (8: packet mode, .txt files, the target counts packets)")
        ->check(CLI::Range(0, 9))
        ->capture_default_str();
    runCommand->add_option("--scan-mode", run.scanMode, "Scan mode")
        ->check(CLI::Range(0, 9))
        ->capture_default_str();
    runCommand->add_option("--acq-mode", run.acqMode, "Acquisition mode")
        ->check(CLI::Range(0, 3))
        ->capture_default_str();
    // Range deduces one type from both bounds, so both are cast to int64_t, the type of the field.
    // The upper bound is the largest unsigned 32-bit value.
    runCommand
        ->add_option("-n,--target", run.target,
                     "Stop after this many samples (packets in packet mode); 0: no target")
        ->check(CLI::Range(static_cast<int64_t>(0), static_cast<int64_t>(4294967295LL)))
        ->capture_default_str();
    runCommand->add_option("-s,--seconds", run.seconds, "Stop after this many seconds; 0: none")
        ->check(CLI::Range(0.0, 1e9))
        ->capture_default_str();
    runCommand
        ->add_option("-m,--file-minutes", run.fileMinutes,
                     "Start a new file when the current one is this many minutes old (0: a new "
                     "file at every receive)")
        ->check(CLI::Range(0, 35791))
        ->capture_default_str();
    // A set instead of a Range, because 5 lies between valid modes and must be refused.
    runCommand
        ->add_option("--folder-mode", run.folderMode,
                     "Sub-folders: 0 none, 1 per minute, 2 per hour, 3 per day, 4 per month, 6 "
                     "per weekday of the month")
        ->check(CLI::IsMember({0, 1, 2, 3, 4, 6}))
        ->capture_default_str();
    runCommand->add_option("-o,--folder", run.folder, "Folder for the files (made if missing)")
        ->capture_default_str();
    runCommand->add_flag("-q,--quiet", run.quiet, "No progress output, only the summary");
    runCommand->add_flag("--fast", run.module.fast,
                         "The embedded module streams as fast as it can instead of at the rate");
    runCommand->add_option("--serve", run.serve,
                           "While the run goes on, serve a live view (page, /status, /metrics) "
                           "on [ADDRESS:]PORT; 127.0.0.1 unless an address is given, and any "
                           "address beyond loopback needs a token");
    // CLI11 reads the variable just when the option is absent from the command line, so a token
    // given there wins.
    runCommand
        ->add_option("--serve-token", run.serveToken,
                     "The token the live view asks of every request (at least 16 letters, "
                     "digits or -._~); made and printed at the start when an address beyond "
                     "loopback is served without one")
        ->envname("ORVANE_LIVE_TOKEN");
    runCommand
        ->add_option("--serve-linger", run.serveLinger,
                     "Keep serving the live view this many seconds after the summary (Ctrl-C "
                     "ends it sooner)")
        ->check(CLI::Range(0.0, 86400.0))
        ->capture_default_str();
    runCommand->callback([line] { line->command = Command::kRun; });

    CLI::App* infoCommand = app.add_subcommand(
        "info", "Show the module's identity, scan settings, analog and digital inputs");
    infoCommand->footer(ExitCodeHelp());
    AddModuleOptions(infoCommand, &line->info.module);
    infoCommand->callback([line] { line->command = Command::kInfo; });

    DumpOptions& dump = line->dump;
    CLI::App* dumpCommand = app.add_subcommand(
        "dump", "Write samples as CSV: one row per scan, one column per channel");
    dumpCommand->footer(ExitCodeHelp());
    AddFileInputOptions(dumpCommand, &dump.files);
    dumpCommand->add_option("-o,--output", dump.output, "CSV file (default: standard output)");
    // The check comes before the assignment: when it throws, the command is still what it was
    // before parsing. ValidationError is a ParseError, so the handler around app.parse catches it.
    dumpCommand->callback([line] {
        CheckVolts(line->dump.files);
        line->command = Command::kDump;
    });

    PlotCommandOptions& plot = line->plot;
    CLI::App* plotCommand =
        app.add_subcommand("plot", "Draw the channels over time as an SVG picture");
    plotCommand->footer(ExitCodeHelp());
    AddFileInputOptions(plotCommand, &plot.files);
    plotCommand->add_option(
        "-o,--output", plot.output,
        "SVG file (default: the input with the extension .svg; for a folder, plot.svg in it)");
    plotCommand
        ->add_option("-r,--rate", plot.rate,
                     "Scans per second, for a time axis in seconds (default: scan numbers)")
        ->check(CLI::Range(0.0, 1e9));
    plotCommand->add_option("--width", plot.width, "Width of the plot area in pixels")
        ->check(CLI::Range(100, 20000))
        ->capture_default_str();
    plotCommand->callback([line] {
        CheckVolts(line->plot.files);
        line->command = Command::kPlot;
    });

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 reports a request for help as an exception as well, with the exit code Success;
        // exit() then prints the help on out.
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
            app.exit(e, out, err);  // --help
            return kExitOk;
        }
        // CLI11's own error codes are not passed on: a parse error becomes kExitBadArguments, the
        // number the help text lists. Fields converted before the error may keep their new values.
        err << "orvane-log: " << e.what() << "\n";
        err << "Run 'orvane-log --help' or 'orvane-log <command> --help' for the options.\n";
        return kExitBadArguments;
    }
    return -1;
}

}  // namespace orvane::tools
