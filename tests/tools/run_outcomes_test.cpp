// orvane-log run and info, as processes, telling the truth about how a run went: a folder
// that cannot take files is found before the module is touched, a connect that never
// completes is given up (and Ctrl-C cuts the wait short), a run that gets nothing has its
// own exit code, and a stall is warned of while it lasts and in the summary.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

#include "platform/programs.h"
#include "sim/sim.h"
#include "support/listener.h"
#include "support/platform_facts.h"
#include "support/test_support.h"
#include "tool_process.h"
#include "tools/base/exit_codes.h"
#include "tools/base/json.h"
#include "tools/base/live_view_availability.h"
#include "tools/records/run_metadata.h"

namespace fs = std::filesystem;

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
    EXPECT_NE(r.err.find("NO DATA for"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("waiting for data"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("no samples were received from the module at"), std::string::npos)
        << r.err;
    module.Stop();
}

// A run killed while it logs (SIGKILL, as a power cut stops it) leaves metadata that says
// what its files hold: it is brought up to date every few seconds, not only when a file
// begins.
TEST(ToolOutcome, AKilledRunLeavesMetadataThatSaysWhatItsFilesHold) {
    orvane::sim::Options options;
    options.address = LoopbackAddress(2);
    orvane::sim::Module module(options);
    ASSERT_TRUE(module.Start());
    const std::string folder = MakeTempFolder("killed");
    ToolProcess tool({"run", "--address", LoopbackAddress(2), "--folder", folder, "--channels", "2",
                      "--rate", "1000"});
    tools::RunMetadata metadata;
    const auto read = [&] {
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            std::string error;
            if (tools::IsMetadataFileName(name) &&
                tools::ReadMetadataFile(entry.path().string(), &metadata, &error)) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(WaitFor([&] { return read() && metadata.samples >= 2000; }, 30000))
        << "samples in the metadata: " << metadata.samples;
    tool.Kill();
    ASSERT_TRUE(tool.Wait());
    ASSERT_TRUE(read());
    EXPECT_TRUE(metadata.endTime.empty());
    std::vector<std::string> paths;
    uint64_t bytes = 0;
    for (const std::string& file : metadata.files) {
        paths.push_back(folder + "/" + file);
        bytes += fs::file_size(paths.back());
    }
    EXPECT_LE(metadata.samples * 2, bytes);
    const orvane::sim::StreamCheck check = orvane::sim::CheckStreamFiles(paths, 2);
    EXPECT_TRUE(check.matches) << check.error;
    EXPECT_GE(check.samples, metadata.samples);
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
    EXPECT_TRUE(std::regex_search(r.err, std::regex("progress: 1000 scans .*NO DATA for")))
        << r.err;
    EXPECT_TRUE(std::regex_search(r.out, std::regex("Warning: no samples came for [0-9.]+ s")))
        << r.out;
    EXPECT_NE(r.out.find("Samples: 4000 (2000 scans of 2 channels)"), std::string::npos) << r.out;
}

// The parts of one JSON object, or a failure when the text is not exactly one.
orvane::tools::Json OneObject(const std::string& text) {
    orvane::tools::Json json;
    std::string error;
    EXPECT_TRUE(orvane::tools::Json::Parse(text, &json, &error)) << error << "\n" << text;
    return json;
}

// Ctrl-C whenever it comes ends the run as interrupted, with one code: while connecting,
// during a command to a module that does not answer (at once, without the library's socket
// codes), and after logging began but before any sample (no warning of a module fault, no
// check of nothing). --json prints one object all the same, and a run that never began
// logging leaves no folder behind.
TEST(ToolOutcome, AnInterruptIsAnInterruptWheneverItComes) {
    if (orvane::test::UnderWine()) {
        GTEST_SKIP() << "Wine makes no console without a display, so no console control event "
                        "reaches the program (GenerateConsoleCtrlEvent fails with error 6)";
    }
    FullListener hanging(LoopbackAddress(4));
    orvane::sim::Options silentOptions;
    silentOptions.address = LoopbackAddress(5);
    orvane::sim::Module silent(silentOptions);
    ASSERT_TRUE(silent.Start());
    silent.DropReplies(-1);
    orvane::sim::Options quietOptions;
    quietOptions.address = LoopbackAddress(6);
    orvane::sim::Module quiet(quietOptions);
    ASSERT_TRUE(quiet.Start());
    quiet.StallStreamAfter(0, 60000);

    size_t linesBefore = 0;  // the silent module's command lines before a case's run
    struct Case {
        const char* when;
        std::vector<std::string> module;
        std::function<bool(ToolProcess&)> ready;  // the moment to press Ctrl-C
        std::string message;                      // on standard error
        bool logging;                             // logging had begun: a summary
    };
    const Case cases[] = {
        {"while connecting",
         {"--address", LoopbackAddress(4), "--command-port", std::to_string(hanging.port()),
          "--connect-timeout", "600"},
         [](ToolProcess&) {
             orvane::platform::SleepMs(300);
             return true;
         },
         "interrupted while connecting to the module at " + LoopbackAddress(4),
         false},
        {"during a command that gets no answer",
         {"--address", LoopbackAddress(5)},
         [&](ToolProcess&) {
             return WaitFor([&] { return silent.commandLines().size() > linesBefore; }, 30000);
         },
         "interrupted while configuring the module at " + LoopbackAddress(5),
         false},
        {"before the first sample",
         {"--address", LoopbackAddress(6)},
         [](ToolProcess& tool) {
             return WaitFor(
                 [&] { return tool.Stderr().find("waiting for data") != std::string::npos; },
                 30000);
         },
         "",
         true},
    };
    for (const Case& c : cases) {
        for (bool json : {false, true}) {
            SCOPED_TRACE(std::string(c.when) + (json ? " with --json" : ""));
            const std::string folder = MakeTempFolder("interrupt-at") + "/new/run";
            std::vector<std::string> args = {"run", "--folder", folder, "--stall-seconds", "0.5"};
            args.insert(args.end(), c.module.begin(), c.module.end());
            if (json) args.emplace_back("--json");
            linesBefore = silent.commandLines().size();
            ToolProcess tool(args);
            ASSERT_TRUE(tool.started());
            ASSERT_TRUE(c.ready(tool)) << tool.Stderr();
            const auto pressed = std::chrono::steady_clock::now();
            tool.Signal(SIGINT);
            ASSERT_TRUE(tool.Wait(30000));
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
            const std::string out = tool.Stdout(), err = tool.Stderr();
            EXPECT_EQ(tool.exitCode(), tools::kExitInterrupted) << out << err;
            // A command's wait is cut short (it used to run 2.5 s past the Ctrl-C).
            EXPECT_LT(seconds, 1.5) << out << err;
            EXPECT_EQ(out.find("WSA"), std::string::npos) << out;
            EXPECT_EQ(err.find("does not answer"), std::string::npos) << err;
            EXPECT_EQ(err.find("no samples"), std::string::npos) << err;
            EXPECT_EQ(out.find("Warning: no samples"), std::string::npos) << out;
            EXPECT_EQ(out.find("Check:"), std::string::npos) << out;
            if (!c.message.empty()) {
                EXPECT_NE(err.find(c.message), std::string::npos) << err;
            }
            EXPECT_EQ(fs::exists(folder), c.logging) << folder;
            EXPECT_EQ(fs::exists(fs::path(folder).parent_path()), c.logging) << folder;
            if (json) {
                const orvane::tools::Json summary = OneObject(out);
                EXPECT_EQ(summary["exit_code"].AsInteger(), tools::kExitInterrupted);
                EXPECT_EQ(summary["stopped"].AsString(), "interrupted");
                if (!c.logging) {
                    EXPECT_EQ(summary["error"].AsString().rfind(c.message, 0), 0u)
                        << summary["error"].AsString();
                }
            } else if (c.logging) {
                EXPECT_NE(out.find("Stopped: interrupted"), std::string::npos) << out;
            }
        }
    }
}

// info is cut short the same way, and answers --json with one object.
TEST(ToolOutcome, InfoInterruptedDuringAQueryEndsAtOnce) {
    if (orvane::test::UnderWine()) {
        GTEST_SKIP() << "Wine makes no console without a display, so no console control event "
                        "reaches the program (GenerateConsoleCtrlEvent fails with error 6)";
    }
    orvane::sim::Options options;
    options.address = LoopbackAddress(10);
    orvane::sim::Module silent(options);
    ASSERT_TRUE(silent.Start());
    silent.DropReplies(-1);
    ToolProcess tool({"info", "--address", LoopbackAddress(10), "--json"});
    ASSERT_TRUE(WaitFor([&] { return !silent.commandLines().empty(); }, 30000));
    const auto pressed = std::chrono::steady_clock::now();
    tool.Signal(SIGINT);
    ASSERT_TRUE(tool.Wait(30000));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count(),
              1.5);
    EXPECT_EQ(tool.exitCode(), tools::kExitInterrupted) << tool.Stderr();
    EXPECT_NE(tool.Stderr().find("interrupted while asking the module at"), std::string::npos)
        << tool.Stderr();
    EXPECT_EQ(tool.Stderr().find("does not answer"), std::string::npos) << tool.Stderr();
    const orvane::tools::Json answer = OneObject(tool.Stdout());
    EXPECT_EQ(answer["exit_code"].AsInteger(), tools::kExitInterrupted);
}

// A start that is refused leaves no folder behind, and --json still prints one object with
// the code and the reason.
TEST(ToolOutcome, ARefusedStartLeavesNothingAndStillAnswersInJson) {
    orvane::sim::Options options;
    options.address = LoopbackAddress(7);
    orvane::sim::Module taken(options);
    ASSERT_TRUE(taken.Start());
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string error;
    };
    // A port that is taken, for the live view.
    const int listener = orvane::platform::TcpListen(LoopbackAddress(9).c_str(), 0, 4);
    const std::string takenPort = std::to_string(orvane::platform::LocalPort(listener));
    std::vector<Case> cases = {
        {{"--address", LoopbackAddress(8), "--connect-timeout", "1"},
         tools::kExitUnreachable,
         "cannot reach the module at " + LoopbackAddress(8)},
        {{"--embedded-address", LoopbackAddress(7)},
         tools::kExitUnreachable,
         "cannot start the embedded module on " + LoopbackAddress(7)},
    };
    if (tools::LiveViewBuilt()) {
        cases.push_back({{"--embedded-address", LoopbackAddress(9), "--serve",
                          LoopbackAddress(9) + ":" + takenPort},
                         tools::kExitStartRefused,
                         "cannot serve the live view on"});
    }
    for (const Case& c : cases) {
        for (bool json : {false, true}) {
            SCOPED_TRACE(c.error + (json ? " with --json" : ""));
            const std::string folder = MakeTempFolder("refused-start") + "/made/here";
            std::vector<std::string> args = {"run", "--folder", folder, "--library-log"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            if (json) args.emplace_back("--json");
            ToolResult r = RunTool(args);
            EXPECT_EQ(r.exitCode, c.code) << r.out << r.err;
            EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
            EXPECT_FALSE(fs::exists(fs::path(folder).parent_path())) << folder;
            if (!json) {
                EXPECT_EQ(r.out, "");
                continue;
            }
            const orvane::tools::Json summary = OneObject(r.out);
            EXPECT_EQ(summary["exit_code"].AsInteger(), c.code);
            EXPECT_EQ(summary["error"].AsString().rfind(c.error, 0), 0u)
                << summary["error"].AsString();
            EXPECT_TRUE(summary["stopped"].IsNull());
        }
    }
    // A folder that was there stays, with what was in it.
    const std::string existing = MakeTempFolder("refused-existing");
    std::ofstream(existing + "/notes.txt") << "mine";
    ToolResult r = RunTool(
        {"run", "--folder", existing, "--address", LoopbackAddress(8), "--connect-timeout", "1"});
    EXPECT_EQ(r.exitCode, tools::kExitUnreachable);
    EXPECT_TRUE(fs::exists(existing + "/notes.txt"));
    orvane::platform::CloseSocket(listener);
    taken.Stop();
}

}  // namespace
