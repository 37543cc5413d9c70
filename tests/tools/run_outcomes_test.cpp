// orvane-log run and info, as processes, telling the truth about how a run went: a folder
// that cannot take files is found before the module is touched, a connect that never
// completes is given up (and Ctrl-C cuts the wait short), a run that gets nothing has its
// own exit code, and a stall is warned of while it lasts and in the summary.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <regex>

#include "platform/programs.h"
#include "sim/sim.h"
#include "support/listener.h"
#include "support/platform_facts.h"
#include "support/test_support.h"
#include "tool_process.h"
#include "tools/shared/exit_codes.h"

using orvane::test::FullListener;
using orvane::test::LoopbackAddress;
using orvane::test::MakeTempFolder;
using orvane::test::RunTool;
using orvane::test::ToolProcess;
using orvane::test::ToolResult;
using orvane::test::WaitFor;
namespace tools = orvane::tools;

namespace {

double SecondsOf(const std::function<void()>& body) {
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}


TEST(ToolOutcome, AConnectThatNeverCompletesIsGivenUp) {
    FullListener hanging(LoopbackAddress(0));
    ASSERT_GT(hanging.port(), 0);
    const std::string port = std::to_string(hanging.port());
    for (const std::string command : {"info", "run"}) {
        ToolResult r;
        std::vector<std::string> args = {
            command, "--address", LoopbackAddress(0), "--command-port", port, "--connect-timeout",
            "1"};
        if (command == "run") args.insert(args.end(), {"--folder", MakeTempFolder("hang")});
        const double seconds = SecondsOf([&] { r = RunTool(args); });
        EXPECT_EQ(r.exitCode, tools::kExitUnreachable) << command << r.err;
        EXPECT_NE(r.err.find("no connection within 1.0 s (--connect-timeout)"), std::string::npos)
            << r.err;
        EXPECT_LT(seconds, 30.0) << command;
    }

    // Ctrl-C while the connect waits gives up at once, with its own code.
    if (orvane::test::UnderWine()) {
        GTEST_SKIP() << "Wine makes no console without a display, so no console control event "
                        "reaches the program (GenerateConsoleCtrlEvent fails with error 6)";
    }
    ToolProcess tool({"info", "--address", LoopbackAddress(0), "--command-port", port,
                      "--connect-timeout", "600"});
    ASSERT_TRUE(tool.started());
    orvane::platform::SleepMs(300);
    tool.Signal(SIGINT);
    ASSERT_TRUE(tool.Wait(30000)) << "Ctrl-C did not cut the connect short";
    EXPECT_EQ(tool.exitCode(), tools::kExitInterrupted) << tool.Stderr();
    EXPECT_NE(tool.Stderr().find("interrupted while connecting"), std::string::npos)
        << tool.Stderr();
}

// The folder is made and written to before anything is sent: a folder that takes no file
// refuses the start without a command reaching the module.
TEST(ToolOutcome, AFolderThatTakesNoFileRefusesTheStartBeforeTheModuleIsAsked) {
    orvane::sim::Options options;
    options.address = LoopbackAddress(1);
    orvane::sim::Module module(options);
    ASSERT_TRUE(module.Start());
    // /proc is a folder in which no one, root included, can make a file.
    ToolResult r =
        RunTool({"run", "--address", LoopbackAddress(1), "--folder", "/proc", "--seconds", "1"});
    EXPECT_EQ(r.exitCode, tools::kExitStartRefused) << r.out << r.err;
    // Named as the tool names it (under Wine, which sees / as Z:, "Z:\\proc").
    EXPECT_NE(r.err.find("cannot write into the folder "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("proc\n"), std::string::npos) << r.err;
    EXPECT_EQ(module.commandConnections(), 0);
    EXPECT_TRUE(module.commandLines().empty());
}

// A module that never sends (here: its stream stalls before the first sample): the duration
// counts from the start then, the run ends with its own code and says why.
TEST(ToolOutcome, ARunThatReceivesNothingHasItsOwnCode) {
    orvane::sim::Options options;
    options.address = LoopbackAddress(2);
    orvane::sim::Module module(options);
    ASSERT_TRUE(module.Start());
    module.StallStreamAfter(0, 60000);
    ToolResult r = RunTool({"run", "--address", LoopbackAddress(2), "--folder",
                            MakeTempFolder("nothing"), "--seconds", "1.5", "--stall-seconds", "1"});
    EXPECT_EQ(r.exitCode, tools::kExitNoData) << r.out << r.err;
    EXPECT_NE(r.out.find("Warning: no samples were received"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("NO DATA for"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("waiting for data"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("no samples were received from the module at"), std::string::npos)
        << r.err;
    module.Stop();
}

// Samples stop coming for a while and then come again: the progress says so while it
// lasts, the summary afterwards, and the run is still a success.
TEST(ToolOutcome, AStallIsWarnedOfWhileItLastsAndAfterwards) {
    orvane::sim::Options options;
    options.address = LoopbackAddress(3);
    orvane::sim::Module module(options);
    ASSERT_TRUE(module.Start());
    module.StallStreamAfter(2000, 2500);
    ToolResult r =
        RunTool({"run", "--address", LoopbackAddress(3), "--folder", MakeTempFolder("stall"),
                 "--channels", "2", "--rate", "1000", "--scans", "2000", "--stall-seconds", "1"});
    EXPECT_EQ(r.exitCode, tools::kExitOk) << r.out << r.err;
    EXPECT_TRUE(std::regex_search(r.out, std::regex("progress: 1000 scans .*NO DATA for")))
        << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex("Warning: no samples came for [0-9.]+ s")))
        << r.out;
    EXPECT_NE(r.out.find("Samples: 4000 (2000 scans of 2 channels)"), std::string::npos) << r.out;
}

}  // namespace
