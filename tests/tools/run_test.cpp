// orvane-log run, as a process, against the embedded module and against a simulated module
// in the test process: targets, durations with rotation, Ctrl-C, a module that cannot be
// reached or drops out, refused starts and bad arguments.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>

#include "platform/programs.h"
#include "sim/sim.h"
#include "support/platform_facts.h"
#include "support/test_support.h"
#include "tool_process.h"
#include "tools/base/exit_codes.h"
#include "tools/records/sample_files.h"

namespace fs = std::filesystem;
using orvane::test::LoopbackAddress;
using orvane::test::MakeTempFolder;
using orvane::test::RunTool;
using orvane::test::ToolProcess;
using orvane::test::ToolResult;
using orvane::test::WaitFor;
namespace tools = orvane::tools;

namespace {

// The sample files below the folder in written order, and their bytes concatenated.
struct Recorded {
    std::vector<tools::SampleFile> files;
    std::string bytes;
};

Recorded ReadRecorded(const std::string& folder) {
    Recorded recorded;
    recorded.files = tools::FindSampleFiles(folder);
    for (const tools::SampleFile& file : recorded.files) {
        recorded.bytes += orvane::test::ReadFile(file.path);
    }
    return recorded;
}

// The number after `label` in the summary ("Samples: 4000 (...").
long long SummaryNumber(const std::string& out, const std::string& label) {
    std::smatch match;
    std::regex pattern(label + "\\s+(\\d+)");
    if (!std::regex_search(out, match, pattern)) return -1;
    return std::stoll(match[1]);
}

// The samples of the last progress line ("progress: 12 scans (96 samples), ...").
long long ProgressSamples(const std::string& out) {
    long long last = -1;
    std::regex pattern("progress: \\d+ scans \\((\\d+) samples\\)");
    for (std::sregex_iterator it(out.begin(), out.end(), pattern), end; it != end; ++it) {
        last = std::stoll((*it)[1]);
    }
    return last;
}

// Checks that the files below the folder hold, in written order, the first samples of the
// module's stream for `channels` channels, and as many as the summary in `out` says.
// Returns how many.
size_t ExpectFilesHoldTheStream(const std::string& folder, const std::string& out,
                                uint32_t channels) {
    Recorded recorded = ReadRecorded(folder);
    const size_t samples = recorded.bytes.size() / 2;
    EXPECT_GT(samples, 0u) << out;
    EXPECT_EQ(SummaryNumber(out, "Samples:"), static_cast<long long>(samples)) << out;
    EXPECT_EQ(recorded.bytes, orvane::sim::ExpectedStream(channels, samples));
    return samples;
}

std::vector<std::string> RunArgs(const std::string& folder, std::vector<std::string> extra) {
    std::vector<std::string> args = {"run", "--embedded-address", LoopbackAddress(0), "--folder",
                                     folder};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

TEST(ToolRun, StopsAtTheTargetWithFilesHoldingExactlyWhatWasSent) {
    std::string folder = MakeTempFolder("target");
    ToolResult r =
        RunTool(RunArgs(folder, {"--channels", "8", "--rate", "2000", "--target", "4000"}));
    ASSERT_EQ(r.exitCode, tools::kExitOk) << r.out << r.err;
    EXPECT_NE(r.out.find("Stopped: target reached"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Folder:  " + folder), std::string::npos) << r.out;
    EXPECT_EQ(SummaryNumber(r.out, "Samples:"), 4000);
    EXPECT_NE(r.out.find("Check:   all 4000 samples in the files match what the module sent"),
              std::string::npos)
        << r.out;
    // Standard error holds the progress and no message.
    EXPECT_EQ(r.err.find("orvane-log:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Logging 8 channels at 2000 scans/s"), std::string::npos) << r.err;

    Recorded recorded = ReadRecorded(folder);
    ASSERT_FALSE(recorded.files.empty());
    EXPECT_EQ(recorded.files.front().name.tag, tools::FileTagForAddress(LoopbackAddress(0)));
    EXPECT_EQ(recorded.bytes, orvane::sim::ExpectedStream(8, 4000));
    // Folder mode 1: the files lie in a sub-folder named for the minute; the interval log
    // lies in the folder itself.
    EXPECT_NE(fs::path(recorded.files.front().path).parent_path(), fs::path(folder));
    EXPECT_TRUE(fs::exists(fs::path(folder) / tools::FileTagForAddress(LoopbackAddress(0))));
}

// In trigger modes where the library does not stop at the target the tool does, and the
// files end on the target exactly, though more arrived before the stop took effect.
TEST(ToolRun, ATargetTheToolKeepsEndsTheFilesExactlyThere) {
    std::string folder = MakeTempFolder("tool-target");
    ToolResult r = RunTool(RunArgs(
        folder, {"--channels", "3", "--rate", "5000", "--trigger", "3", "--scans", "1000"}));
    ASSERT_EQ(r.exitCode, tools::kExitOk) << r.out << r.err;
    EXPECT_NE(r.out.find("Stopped: target reached"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Samples: 3000 (1000 scans of 3 channels)"), std::string::npos) << r.out;
    EXPECT_EQ(ReadRecorded(folder).bytes, orvane::sim::ExpectedStream(3, 3000));
}

// A short file age (0: a new file at every receive) and a duration: several files, each
// ending on a whole scan but the last, that together hold the stream without a gap.
TEST(ToolRun, DurationWithRotationSplitsTheStreamIntoWholeScans) {
    std::string folder = MakeTempFolder("rotation");
    ToolResult r = RunTool(RunArgs(folder, {"--channels", "3", "--rate", "1000", "--seconds", "1.5",
                                            "--file-minutes", "0", "--folder-mode", "0"}));
    ASSERT_EQ(r.exitCode, tools::kExitOk) << r.out << r.err;
    EXPECT_NE(r.out.find("Stopped: duration over"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("progress: "), std::string::npos) << "plain progress lines when piped";

    // The duration counts from the first sample, and the tool ends the run on a whole scan.
    const size_t samples = ExpectFilesHoldTheStream(folder, r.out, 3);
    EXPECT_EQ(samples % 3, 0u) << r.out;
    EXPECT_GE(samples / 3, 1400u) << r.out;
    Recorded recorded = ReadRecorded(folder);
    ASSERT_GT(recorded.files.size(), 1u) << r.out;
    EXPECT_EQ(SummaryNumber(r.out, "Files:"), static_cast<long long>(recorded.files.size()));
    for (const auto& file : recorded.files) {
        EXPECT_EQ(file.bytes % (2 * 3), 0u) << file.path;
        EXPECT_EQ(fs::path(file.path).parent_path(), fs::path(folder));
    }
}

// --seconds N logs N x rate scans exactly, at the asked rate, and the run says it ended on
// its duration; a --scans target nearer than the duration ends it first.
TEST(ToolRun, ADurationLogsExactlySecondsTimesRateScans) {
    struct Case {
        std::vector<std::string> args;
        long long scans;
        const char* stopped;
    };
    const Case cases[] = {
        {{"--seconds", "1", "--rate", "1000", "--channels", "2"}, 1000, "duration over"},
        {{"--seconds", "0.25", "--rate", "4000", "--channels", "3"}, 1000, "duration over"},
        {{"--seconds", "2", "--rate", "300", "--channels", "1", "--trigger", "3"},
         600,
         "duration over"},
        {{"--seconds", "9", "--rate", "1000", "--scans", "250"}, 250, "target reached"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1] + " s at " + c.args[3]);
        std::string folder = MakeTempFolder("exact-duration");
        ToolResult r = RunTool(RunArgs(folder, c.args));
        ASSERT_EQ(r.exitCode, tools::kExitOk) << r.out << r.err;
        EXPECT_NE(r.out.find(std::string("Stopped: ") + c.stopped), std::string::npos) << r.out;
        std::smatch scans;
        ASSERT_TRUE(std::regex_search(r.out, scans, std::regex(R"(Samples: \d+ \((\d+) scans)")))
            << r.out;
        EXPECT_EQ(std::stoll(scans[1]), c.scans) << r.out;
    }
}

// Ctrl-C mid-run, and the signals of a closed terminal or a service stop: the tool stops
// through the library, so the files are closed, end on a whole scan and hold every sample
// of the scans received, and the summary says so.
TEST(ToolRun, InterruptHangUpAndTerminateLeaveClosedCompleteFiles) {
    if (orvane::test::UnderWine()) {
        GTEST_SKIP() << "Wine makes no console without a display, so no console control event "
                        "reaches the program (GenerateConsoleCtrlEvent fails with error 6)";
    }
    for (int signal : {SIGINT, orvane::platform::kHangUpSignal, SIGTERM}) {
        SCOPED_TRACE("signal " + std::to_string(signal));
        std::string folder = MakeTempFolder("interrupt-" + std::to_string(signal));
        ToolProcess tool(RunArgs(folder, {"--channels", "7", "--rate", "2000"}));
        ASSERT_TRUE(tool.started());
        ASSERT_TRUE(WaitFor([&] { return ProgressSamples(tool.Stderr()) > 0; }, 60000))
            << tool.Stdout() << tool.Stderr();
        tool.Signal(signal);
        ASSERT_TRUE(tool.Wait());
        std::string out = tool.Stdout();
        // The interrupt's own code, the files checked all the same.
        EXPECT_EQ(tool.exitCode(), tools::kExitInterrupted) << out << tool.Stderr();
        EXPECT_NE(out.find("Stopped: interrupted"), std::string::npos) << out;
        EXPECT_NE(out.find("match what the module sent"), std::string::npos) << out;
        EXPECT_EQ(ExpectFilesHoldTheStream(folder, out, 7) % 7, 0u) << out;
    }
}

// Output into a pipe whose reader goes away ("| head") ends the run like Ctrl-C: the files
// are closed and whole, and the run's metadata says it was interrupted.
TEST(ToolRun, AClosedOutputPipeEndsTheRunCleanly) {
    if (orvane::test::WindowsPaths()) {
        GTEST_SKIP() << "runs the tool in a POSIX shell pipeline; no Windows counterpart yet";
    }
    std::string folder = MakeTempFolder("pipe");
    std::string command = orvane::test::ToolPath();
    for (const std::string& arg : RunArgs(folder, {"--channels", "5", "--rate", "2000"})) {
        command += " '" + arg + "'";
    }
    // head reads the first progress line and goes; the tool's next one meets a closed pipe.
    ToolResult r =
        orvane::test::RunProgram("/bin/sh", {"-c", command + " 2>&1 >/dev/null | head -n 1"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    // How much arrived depends on when head went; whatever it is, it is whole and exact.
    const Recorded recorded = ReadRecorded(folder);
    EXPECT_EQ(recorded.bytes.size() % 10, 0u);
    EXPECT_EQ(recorded.bytes, orvane::sim::ExpectedStream(5, recorded.bytes.size() / 2));
    std::string metadata;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".json")
            metadata = orvane::test::ReadFile(entry.path().string());
    }
    EXPECT_NE(metadata.find("\"end_reason\": \"interrupted\""), std::string::npos) << metadata;
}

TEST(ToolRun, UnreachableModuleGivesItsOwnCode) {
    std::string folder = MakeTempFolder("unreachable");
    ToolResult r =
        RunTool({"run", "--address", LoopbackAddress(1), "--folder", folder, "--seconds", "1"});
    EXPECT_EQ(r.exitCode, tools::kExitUnreachable) << r.out << r.err;
    EXPECT_NE(r.err.find("orvane-log: cannot reach the module at " + LoopbackAddress(1)),
              std::string::npos)
        << r.err;
    // With the library's reason for it, in the system's own words (the library's log keeps
    // the number, the same on every system).
    // (A Windows without the message, as Wine may be, keeps the library's words.)
    const std::string refused = orvane::platform::SocketErrorText(10061);
    if (!orvane::test::WindowsPaths()) {
        EXPECT_EQ(refused, "Connection refused");
    }
    EXPECT_NE(r.err.find("on command port 9999: connect to " + LoopbackAddress(1) + ":9999: " +
                         (refused.empty() ? "connection refused (10061)" : refused) + "\n"),
              std::string::npos)
        << r.err;
    if (!refused.empty()) {
        EXPECT_EQ(r.err.find("(10061)"), std::string::npos) << r.err;
    }
    EXPECT_TRUE(ReadRecorded(folder).files.empty());
}

// The embedded module cannot listen where another module listens already.
TEST(ToolRun, EmbeddedModuleOnATakenAddressIsUnreachable) {
    orvane::sim::Options options;
    options.address = LoopbackAddress(2);
    orvane::sim::Module module(options);
    ASSERT_TRUE(module.Start());
    ToolResult r = RunTool({"run", "--embedded-address", LoopbackAddress(2), "--folder",
                            MakeTempFolder("taken"), "--seconds", "1"});
    EXPECT_EQ(r.exitCode, tools::kExitUnreachable) << r.out << r.err;
    EXPECT_NE(r.err.find("cannot start the embedded module on " + LoopbackAddress(2)),
              std::string::npos)
        << r.err;
    module.Stop();
}

TEST(ToolRun, FolderThatCannotBeMadeRefusesTheStart) {
    std::string parent = MakeTempFolder("not-a-folder");
    std::string file = parent + "/plain-file";
    std::ofstream(file) << "x";
    ToolResult r = RunTool(RunArgs(file + "/sub", {"--seconds", "1"}));
    EXPECT_EQ(r.exitCode, tools::kExitStartRefused) << r.out << r.err;
    EXPECT_NE(r.err.find("cannot make the folder"), std::string::npos) << r.err;

    // A folder so long that the library's file paths below it would not fit.
    std::string deep = parent + "/" + std::string(200, 'd');
    ToolResult tooLong = RunTool(RunArgs(deep, {"--seconds", "1"}));
    EXPECT_EQ(tooLong.exitCode, tools::kExitStartRefused) << tooLong.out << tooLong.err;
    EXPECT_NE(tooLong.err.find("is too long"), std::string::npos) << tooLong.err;
    EXPECT_FALSE(fs::exists(deep));
}

// A module in the test process whose data connection closes mid-run: the tool ends with its
// own code and the files hold, closed and in order, exactly what was sent.
TEST(ToolRun, DataConnectionClosingMidRunLosesNothing) {
    orvane::sim::Options options;
    options.address = LoopbackAddress(3);
    orvane::sim::Module module(options);
    ASSERT_TRUE(module.Start());
    module.CloseDataAfter(3000);
    std::string folder = MakeTempFolder("closed");
    ToolResult r = RunTool({"run", "--address", LoopbackAddress(3), "--folder", folder,
                            "--channels", "4", "--rate", "1000", "--target", "100000"});
    EXPECT_EQ(r.exitCode, tools::kExitEndedEarly) << r.out << r.err;
    EXPECT_NE(r.err.find("stopped sending or dropped the connection"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("Stopped: the module stopped sending"), std::string::npos) << r.out;
    EXPECT_EQ(SummaryNumber(r.out, "Samples:"), 3000);
    Recorded recorded = ReadRecorded(folder);
    EXPECT_EQ(recorded.bytes, orvane::sim::ExpectedStream(4, 3000));
}

// The whole module going away mid-run, both connections at once.
TEST(ToolRun, ModuleGoingAwayKeepsWhatArrived) {
    orvane::sim::Options options;
    options.address = LoopbackAddress(3);
    orvane::sim::Module module(options);
    ASSERT_TRUE(module.Start());
    std::string folder = MakeTempFolder("dropout");
    ToolProcess tool({"run", "--address", LoopbackAddress(3), "--folder", folder, "--channels", "4",
                      "--rate", "2000", "--seconds", "600"});
    ASSERT_TRUE(WaitFor([&] { return ProgressSamples(tool.Stderr()) > 0; }, 60000))
        << tool.Stdout() << tool.Stderr();
    module.Stop();
    ASSERT_TRUE(tool.Wait());
    std::string out = tool.Stdout();
    EXPECT_EQ(tool.exitCode(), tools::kExitEndedEarly) << out << tool.Stderr();

    ExpectFilesHoldTheStream(folder, out, 4);
}

// A module that accepts but answers nothing: the same exit code from run and from info,
// and nothing started.
TEST(ToolRun, ModuleThatDoesNotAnswerIsUnreachableForEveryCommand) {
    orvane::sim::Options options;
    options.address = LoopbackAddress(1);
    orvane::sim::Module module(options);
    ASSERT_TRUE(module.Start());
    module.DropReplies(-1);
    std::string folder = MakeTempFolder("silent");
    for (const std::string command : {"run", "info"}) {
        std::vector<std::string> args = {command, "--address", LoopbackAddress(1)};
        if (command == "run") args.insert(args.end(), {"--folder", folder, "--seconds", "1"});
        ToolResult r = RunTool(args);
        EXPECT_EQ(r.exitCode, tools::kExitUnreachable) << command << r.out << r.err;
        EXPECT_NE(r.err.find("does not answer"), std::string::npos) << r.err;
        // With the library's reason for it.
        EXPECT_NE(r.err.find("command \"~01P\" to " + LoopbackAddress(1) +
                             ":9999: no reply within 1000 ms"),
                  std::string::npos)
            << r.err;
    }
    EXPECT_EQ(module.scansStarted(), 0u);
    EXPECT_TRUE(ReadRecorded(folder).files.empty());
}

// Packet mode: .txt files holding the module's packets whole and in order; the target
// counts packets.
TEST(ToolRun, PacketModeCountsAndChecksPackets) {
    std::string folder = MakeTempFolder("packets");
    ToolResult r =
        RunTool(RunArgs(folder, {"--trigger", "8", "--target", "25", "--rate", "200", "--fast"}));
    ASSERT_EQ(r.exitCode, tools::kExitOk) << r.out << r.err;
    EXPECT_NE(r.out.find("Packets: 25 received"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Check:   all 25 packets in the files match"), std::string::npos) << r.out;
    Recorded recorded = ReadRecorded(folder);
    ASSERT_FALSE(recorded.files.empty());
    EXPECT_TRUE(recorded.files.front().name.packetMode);
    std::string expected;
    for (uint32_t k = 0; k < 25; ++k) expected += orvane::sim::ExpectedPacket(k);
    EXPECT_EQ(recorded.bytes, expected);
}

TEST(ToolRun, BadArgumentsAreRefusedBeforeAnythingStarts) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"fly"},
        {"run", "--channels", "0"},
        {"run", "--target", "-3"},
        {"run", "--target", "1000", "--channels", "3"},
    };
    for (const auto& args : cases) {
        ToolResult r = RunTool(args);
        EXPECT_EQ(r.exitCode, tools::kExitBadArguments) << r.err;
        EXPECT_NE(r.err.find("orvane-log: "), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    ToolResult help = RunTool({"run", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--seconds"), std::string::npos);
    EXPECT_NE(help.out.find("Exit codes"), std::string::npos);
}

// On a terminal the progress is one line drawn again in place.
TEST(ToolRun, LiveLineOnATerminal) {
    if (!orvane::platform::ChildProcess::TerminalSupported()) {
        GTEST_SKIP() << "the Windows test support runs programs without a pseudo console";
    }
    std::string folder = MakeTempFolder("terminal");
    ToolProcess tool(RunArgs(folder, {"--channels", "2", "--rate", "1000", "--seconds", "1.5"}),
                     true);
    ASSERT_TRUE(tool.Wait());
    std::string out = tool.Stdout();
    EXPECT_EQ(tool.exitCode(), tools::kExitOk) << out << tool.Stderr();
    EXPECT_NE(out.find('\r'), std::string::npos);
    EXPECT_NE(out.find("\x1b[K"), std::string::npos);
    EXPECT_EQ(out.find("progress: "), std::string::npos);
    EXPECT_NE(out.find("Stopped: duration over"), std::string::npos) << out;
}

}  // namespace
