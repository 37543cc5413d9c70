// The command line: defaults, values and the errors that give exit code 2.
#include "tools/command_line.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tools/exit_codes.h"

using orvane::tools::Command;
using orvane::tools::CommandLine;

namespace {

struct Parsed {
    int code;
    CommandLine line;
    std::string out, err;
};

Parsed Parse(std::vector<const char*> args) {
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
    ASSERT_EQ(p.code, -1) << p.err;
    EXPECT_EQ(p.line.command, Command::kRun);
    const auto& run = p.line.run;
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
    Parsed p = Parse({"run",        "-a",
                      "10.0.0.7",   "--command-port",
                      "9000",       "--data-port",
                      "9001",       "-c",
                      "4",          "-r",
                      "250",        "-g",
                      "2",          "-t",
                      "8",          "--scan-mode",
                      "1",          "--acq-mode",
                      "3",          "-n",
                      "4294967295", "-s",
                      "2.5",        "-m",
                      "0",          "--folder-mode",
                      "6",          "-o",
                      "/tmp/x",     "-q",
                      "--zero-wait-poll"});
    ASSERT_EQ(p.code, -1) << p.err;
    const auto& run = p.line.run;
    EXPECT_EQ(run.module.target(), "10.0.0.7");
    EXPECT_EQ(run.module.commandPort, 9000);
    EXPECT_EQ(run.module.dataPort, 9001);
    EXPECT_EQ(run.channels, 4);
    EXPECT_EQ(run.rate, 250);
    EXPECT_EQ(run.gain, 2);
    EXPECT_EQ(run.trigger, 8);
    EXPECT_EQ(run.scanMode, 1);
    EXPECT_EQ(run.acqMode, 3);
    EXPECT_EQ(run.target, 4294967295LL);
    EXPECT_EQ(run.seconds, 2.5);
    EXPECT_EQ(run.fileMinutes, 0);
    EXPECT_EQ(run.folderMode, 6);
    EXPECT_EQ(run.folder, "/tmp/x");
    EXPECT_TRUE(run.quiet);
    EXPECT_TRUE(run.zeroWaitPoll);
}

TEST(CommandLine, BadArgumentsGiveCodeTwoAndAMessage) {
    const std::vector<std::vector<const char*>> cases = {
        {},       // no command
        {"fly"},  // unknown command
        {"run", "--bogus"},
        {"run", "--channels", "0"},
        {"run", "--channels", "9"},
        {"run", "--rate", "-5"},
        {"run", "--target", "-1"},
        {"run", "--target", "4294967296"},
        {"run", "--target", "lots"},
        {"run", "--folder-mode", "5"},
        {"run", "--address", "not.an.address"},
        {"run", "--address", "300.1.1.1"},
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
        EXPECT_EQ(p.out, "") << shown;
    }
}

TEST(CommandLine, HelpForEveryCommandOnStandardOutput) {
    for (const char* command : {"run", "info", "dump", "plot"}) {
        Parsed p = Parse({command, "--help"});
        EXPECT_EQ(p.code, orvane::tools::kExitOk) << command;
        EXPECT_NE(p.out.find(command), std::string::npos) << p.out;
        EXPECT_NE(p.out.find("Exit codes"), std::string::npos) << p.out;
        EXPECT_EQ(p.err, "");
    }
    Parsed top = Parse({"--help"});
    EXPECT_EQ(top.code, 0);
    for (const char* command : {"run", "info", "dump", "plot"}) {
        EXPECT_NE(top.out.find(command), std::string::npos);
    }
}

TEST(CommandLine, VoltsAsARangeOrAPairAndNegativeLimits) {
    Parsed single = Parse({"dump", "/", "--volts", "10"});
    ASSERT_EQ(single.code, -1) << single.err;
    auto scale = single.line.dump.files.Scale();
    EXPECT_TRUE(scale.volts);
    EXPECT_EQ(scale.low, -10.0f);
    EXPECT_EQ(scale.high, 10.0f);

    Parsed pair = Parse({"plot", "/", "--volts", "-5,5", "--unsigned", "-c", "2"});
    ASSERT_EQ(pair.code, -1) << pair.err;
    EXPECT_EQ(pair.line.command, Command::kPlot);
    scale = pair.line.plot.files.Scale();
    EXPECT_EQ(scale.low, -5.0f);
    EXPECT_EQ(scale.high, 5.0f);
    EXPECT_TRUE(scale.unsignedCodes);
    EXPECT_EQ(pair.line.plot.files.channels, 2);

    Parsed raw = Parse({"dump", "/"});
    ASSERT_EQ(raw.code, -1);
    EXPECT_FALSE(raw.line.dump.files.Scale().volts);
}

}  // namespace
