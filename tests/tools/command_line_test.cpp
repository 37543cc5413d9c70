// The command line: defaults, values and the errors that give exit code 2.
#include "tools/cli/command_line.h"

#include <gtest/gtest.h>

#include <any>
#include <sstream>

#include "tools/base/exit_codes.h"
#include "tools/cli/dump_command.h"
#include "tools/cli/info_command.h"
#include "tools/cli/plot_command.h"
#include "tools/cli/run_command.h"
#include "tools/cli/subcommands.h"

using orvane::tools::CommandLine;
using orvane::tools::DumpOptions;
using orvane::tools::InfoOptions;
using orvane::tools::kSubcommands;
using orvane::tools::PlotCommandOptions;
using orvane::tools::RunOptions;

namespace {

// Feeds argument lists to the command-line parser and checks what it makes of them: accepted
// options with their defaults, refusals, help and version text. Parse runs the parser once and
// returns its code, the parsed line and both output streams in a Parsed, which the tests then
// read. A code of -1 means the line was accepted and the command may run; other values are exit
// codes. Tests that read options first check for -1, or give a line accepted elsewhere here,
// because options are read by their exact type.
struct Parsed {
    int code;
    CommandLine line;
    std::string out, err;
    // The subcommand the line named, and its options as read.
    std::string command() const { return line.subcommand ? line.subcommand->name : ""; }
    template <typename Options>
    const Options& options() const {
        // The cast throws std::bad_any_cast unless Options is the very type held, so a test must
        // name the type that belongs to its command. The reference points into this Parsed, which
        // has to outlive it.
        return std::any_cast<const Options&>(line.options);
    }
};

Parsed Parse(std::vector<const char*> args) {
    // The parser expects argv as main gets it, with the program name first. The list is taken by
    // value, so the insertion leaves the caller's table of cases unchanged.
    args.insert(args.begin(), "orvane-log");
    Parsed parsed;
    std::ostringstream out, err;
    parsed.code = orvane::tools::ParseCommandLine(static_cast<int>(args.size()), args.data(),
                                                  &parsed.line, out, err);
    parsed.out = out.str();
    parsed.err = err.str();
    return parsed;
}

TEST(CommandLine, RunDefaultsAreTheEmbeddedModuleWithEightChannels) {
    Parsed p = Parse({"run"});
    // This stops the test on a refused line, since the options read below might then be missing
    // and the cast would throw instead of showing the parser's message.
    ASSERT_EQ(p.code, -1) << p.err;
    EXPECT_EQ(p.command(), "run");
    const auto& run = p.options<RunOptions>();
    EXPECT_TRUE(run.module.embedded());
    EXPECT_EQ(run.module.target(), "127.0.0.1");
    EXPECT_EQ(run.module.commandPort, 9999);
    EXPECT_EQ(run.module.dataPort, 10000);
    EXPECT_EQ(run.channels, 8);
    EXPECT_EQ(run.target, 0);
    EXPECT_EQ(run.seconds, 0.0);
    EXPECT_EQ(run.folderMode, 1);
    EXPECT_FALSE(run.zeroWaitPoll);  // the waiting poll by default
}

TEST(CommandLine, RunTakesEveryOption) {
    // Address, ports, channels, duration and folder mode all differ from the defaults checked
    // above, so an option that was read but dropped would show.
    Parsed p = Parse({"run",
                      "-a",
                      "10.0.0.7",
                      "--command-port",
                      "9000",
                      "--data-port",
                      "9001",
                      "-c",
                      "4",
                      "-r",
                      "250",
                      "-g",
                      "2",
                      "-t",
                      "8",
                      "--scan-mode",
                      "1",
                      "--acq-mode",
                      "3",
                      "-n",
                      "6000000000",
                      "-s",
                      "2.5",
                      "-m",
                      "0",
                      "--folder-mode",
                      "6",
                      "-o",
                      "/tmp/x",
                      "-q",
                      "--zero-wait-poll"});
    ASSERT_EQ(p.code, -1) << p.err;
    const auto& run = p.options<RunOptions>();
    EXPECT_EQ(run.module.target(), "10.0.0.7");
    EXPECT_EQ(run.module.commandPort, 9000);
    EXPECT_EQ(run.module.dataPort, 9001);
    EXPECT_EQ(run.channels, 4);
    EXPECT_EQ(run.rate, 250);
    EXPECT_EQ(run.gain, 2);
    EXPECT_EQ(run.trigger, 8);
    EXPECT_EQ(run.scanMode, 1);
    EXPECT_EQ(run.acqMode, 3);
    EXPECT_EQ(run.scans, 6000000000ull);  // beyond the library's 32-bit count
    // The duration would be nearer, 2.5 s x 250 = 625 scans, but trigger 8 is packet mode, where
    // seconds do not become a count. The target therefore stays at the 6000000000 given.
    EXPECT_EQ(run.TargetScans(), 6000000000ull);
    EXPECT_EQ(run.seconds, 2.5);
    EXPECT_EQ(run.fileMinutes, 0);
    EXPECT_EQ(run.folderMode, 6);
    EXPECT_EQ(run.folder, "/tmp/x");
    EXPECT_TRUE(run.quiet);
    EXPECT_TRUE(run.zeroWaitPoll);
}

// A word where the command goes that names none is named back, with the commands there are.
TEST(CommandLine, AnUnknownCommandIsNamed) {
    // The cases show that --help after an unknown word does not turn the error into help, that a
    // word after "--" is still taken as the command, and that command names are case-sensitive:
    // "Run" is not "run".
    const std::vector<std::vector<const char*>> cases = {
        {"frobnicate"}, {"frobnicate", "--help"}, {"--", "frobnicate"}, {"Run", "--channels", "2"}};
    for (const auto& args : cases) {
        Parsed p = Parse(args);
        // With "--" in front, the word to be named back is the second argument, not the first.
        const std::string word = std::string(args[0]) == "--" ? args[1] : args[0];
        EXPECT_EQ(p.code, orvane::tools::kExitBadArguments) << word;
        EXPECT_NE(p.err.find("'" + word +
                             "' is not a command of orvane-log; its commands are run, "
                             "info, dump, plot, export, serve"),
                  std::string::npos)
            << p.err;
        EXPECT_EQ(p.out, "");
    }
    // No command at all is still told as such.
    EXPECT_EQ(Parse({}).err.find("is not a command"), std::string::npos);
}

TEST(CommandLine, BadArgumentsGiveCodeTwoAndAMessage) {
    // Channels 0 and 9 lie just outside the accepted range, and 1000 samples over 3 channels make
    // 333 scans with 1 sample left. "dump /" alone is accepted in the last test, so the lines that
    // add --volts to it are refused for their voltage range: zero, empty, or three numbers.
    const std::vector<std::vector<const char*>> cases = {
        {},       // no command
        {"fly"},  // unknown command
        {"run", "--bogus"},
        {"run", "--channels", "0"},
        {"run", "--channels", "9"},
        {"run", "--rate", "-5"},
        {"run", "--target", "-1"},
        {"run", "--target", "lots"},
        {"run", "--target", "1000", "--channels", "3"},  // not a whole number of scans
        {"run", "--target", "80", "--scans", "10"},      // one target only
        {"run", "--connect-timeout", "0"},
        {"run", "--folder-mode", "5"},
        {"run", "--address", ""},
        {"run", "--data-port", "70000"},
        {"run", "extra"},
        {"info", "--channels", "8"},
        {"dump"},  // no input
        {"dump", "/no/such/file.bin"},
        {"dump", "/", "--volts", "0"},
        {"dump", "/", "--volts", "5,5"},
        {"dump", "/", "--volts", "1,2,3"},
        {"plot", "/", "--width", "10"},
    };
    for (const auto& args : cases) {
        Parsed p = Parse(args);
        std::string shown;
        for (const char* a : args) shown += std::string(a) + " ";
        EXPECT_EQ(p.code, orvane::tools::kExitBadArguments) << shown;
        EXPECT_NE(p.err.find("orvane-log: "), std::string::npos) << shown;
        // Standard output stays empty on an error, so a script reading data from it does not take
        // a message for data.
        EXPECT_EQ(p.out, "") << shown;
    }
}

// The target in samples is the same target as in scans; in packet mode both count packets.
TEST(CommandLine, TargetInSamplesOrScans) {
    Parsed samples = Parse({"run", "--target", "900", "--channels", "3"});
    ASSERT_EQ(samples.code, -1) << samples.err;
    // 900 samples over 3 channels are 300 scans.
    EXPECT_EQ(samples.options<RunOptions>().TargetScans(), 300u);
    // 7 is no multiple of 3, yet it is accepted: packets are not divided by the channel count.
    Parsed packets = Parse({"run", "--target", "7", "--channels", "3", "--trigger", "8"});
    ASSERT_EQ(packets.code, -1) << packets.err;
    EXPECT_EQ(packets.options<RunOptions>().TargetScans(), 7u);
    Parsed none = Parse({"run"});
    // 0 stands for no target, so the run has no count to stop at.
    EXPECT_EQ(none.options<RunOptions>().TargetScans(), 0u);
    // A duration is seconds x rate scans, and the nearer of it and a target is the target;
    // in packet mode the duration stays on the clock.
    struct Case {
        std::vector<const char*> args;
        uint64_t scans;
    };
    // 0.25 s x 3 scans/s is 0.75 and gives 1; cut down to 0 it would mean no target. 5 s x 1000 is
    // 5000, so the 700 scans win, while 0.5 s x 1000 is 500 and wins over 7000.
    const Case durations[] = {
        {{"run", "--seconds", "2", "--rate", "1000"}, 2000},
        {{"run", "--seconds", "0.25", "--rate", "3"}, 1},
        {{"run", "--seconds", "5", "--rate", "1000", "--scans", "700"}, 700},
        {{"run", "--seconds", "0.5", "--rate", "1000", "--scans", "7000"}, 500},
        {{"run", "--seconds", "5", "--trigger", "8"}, 0},
    };
    for (const Case& c : durations) {
        Parsed p = Parse(c.args);
        ASSERT_EQ(p.code, -1) << p.err;
        // The third argument is the number of seconds in each row, which tells the cases apart on
        // failure.
        EXPECT_EQ(p.options<RunOptions>().TargetScans(), c.scans) << c.args[2];
    }
    Parsed name = Parse({"info", "--address", "localhost", "--connect-timeout", "0.5"});
    ASSERT_EQ(name.code, -1) << name.err;
    // The name is kept as typed; parsing does not replace it with an address.
    EXPECT_EQ(name.options<InfoOptions>().module.target(), "localhost");
    EXPECT_EQ(name.options<InfoOptions>().module.connectTimeout, 0.5);
}

// Folder modes by name as well as by number; a number that has no mode is refused.
TEST(CommandLine, FolderModesByNameOrNumber) {
    // Names match in any case, as "HOUR" shows, unlike command names. The numbers skip 5, so
    // weekday is 6.
    const std::pair<const char*, int> modes[] = {{"none", 0}, {"minute", 1}, {"HOUR", 2},
                                                 {"day", 3},  {"month", 4},  {"weekday", 6},
                                                 {"6", 6},    {"0", 0}};
    for (const auto& [given, mode] : modes) {
        Parsed p = Parse({"run", "--folder-mode", given});
        ASSERT_EQ(p.code, -1) << given << p.err;
        EXPECT_EQ(p.options<RunOptions>().folderMode, mode) << given;
    }
    // 5 is the gap in the numbering, 7 and -1 lie beyond its ends, and "week" shows that a
    // shortened name is not taken for "weekday".
    for (const char* bad : {"5", "week", "7", "-1"}) {
        Parsed p = Parse({"run", "--folder-mode", bad});
        EXPECT_EQ(p.code, orvane::tools::kExitBadArguments) << bad;
    }
}

TEST(CommandLine, VersionAndTheCodesInTheHelp) {
    Parsed version = Parse({"--version"});
    EXPECT_EQ(version.code, orvane::tools::kExitOk);
    // Tool and library are built from one project version, so the same macro is expected twice.
    EXPECT_EQ(version.out, std::string("orvane-log ") + ORVANE_TEST_PROJECT_VERSION + " (library " +
                               ORVANE_TEST_PROJECT_VERSION + ")\n");
    Parsed help = Parse({"run", "--help"});
    for (const char* text :
         {"--gain G", "--trigger T", "8: packet mode", "--scan-mode M", "--acq-mode A",
          "--seconds N is a count too: N x --rate scans", "7 no data received"}) {
        EXPECT_NE(help.out.find(text), std::string::npos) << text << "\n" << help.out;
    }
}

TEST(CommandLine, HelpForEveryCommandOnStandardOutput) {
    // Going through the table itself means a command added there is tested without a change here.
    for (const auto& subcommand : kSubcommands) {
        const char* command = subcommand.name;
        Parsed p = Parse({command, "--help"});
        EXPECT_EQ(p.code, orvane::tools::kExitOk) << command;
        EXPECT_NE(p.out.find(command), std::string::npos) << p.out;
        EXPECT_NE(p.out.find(subcommand.summary), std::string::npos) << p.out;
        // serve's footer is its API; the others end with the exit codes.
        const std::string footer = std::string(command) == "serve" ? "API:" : "Exit codes";
        EXPECT_NE(p.out.find(footer), std::string::npos) << p.out;
        EXPECT_EQ(p.err, "");
    }
    Parsed top = Parse({"--help"});
    EXPECT_EQ(top.code, 0);
    for (const auto& subcommand : kSubcommands) {
        EXPECT_NE(top.out.find(subcommand.name), std::string::npos);
    }
}

TEST(CommandLine, VoltsAsARangeOrAPairAndNegativeLimits) {
    Parsed single = Parse({"dump", "/", "--volts", "10"});
    ASSERT_EQ(single.code, -1) << single.err;
    auto scale = single.options<DumpOptions>().files.Scale();
    EXPECT_TRUE(scale.volts);
    // A single number is the half-width of a symmetric range: 10 gives -10 V to 10 V.
    EXPECT_EQ(scale.low, -10.0f);
    EXPECT_EQ(scale.high, 10.0f);

    // "-5,5" starts with a dash but must be read as the value of --volts, not as another option.
    Parsed pair = Parse({"plot", "/", "--volts", "-5,5", "--unsigned", "-c", "2"});
    ASSERT_EQ(pair.code, -1) << pair.err;
    EXPECT_EQ(pair.command(), "plot");
    scale = pair.options<PlotCommandOptions>().files.Scale();
    EXPECT_EQ(scale.low, -5.0f);
    EXPECT_EQ(scale.high, 5.0f);
    EXPECT_TRUE(scale.unsignedCodes);
    EXPECT_EQ(pair.options<PlotCommandOptions>().files.channels, 2);

    Parsed raw = Parse({"dump", "/"});
    ASSERT_EQ(raw.code, -1);
    // Without --volts the samples stay plain codes.
    EXPECT_FALSE(raw.options<DumpOptions>().files.Scale().volts);
}

}  // namespace
