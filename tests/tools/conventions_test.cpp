// The conventions a user of orvane-log expects, each seen in the running programs:
// --version everywhere, info --json, host names, the live line fitted to the terminal with
// the time left, and the library's diagnostic log kept with the run on request.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "sim/sim.h"
#include "support/platform_facts.h"
#include "support/test_support.h"
#include "tool_process.h"
#include "tools/base/exit_codes.h"
#include "tools/base/json.h"
#include "tools/base/live_view_availability.h"
#include "tools/cli/subcommands.h"

namespace fs = std::filesystem;
using orvane::test::LoopbackAddress;
using orvane::test::MakeTempFolder;
using orvane::test::ReadFile;
using orvane::test::RunProgram;
using orvane::test::RunTool;
using orvane::test::ToolProcess;
using orvane::test::ToolResult;
using orvane::tools::Json;
namespace tools = orvane::tools;

namespace {

const std::string kVersion = ORVANE_TEST_PROJECT_VERSION;

TEST(ToolConventions, EveryProgramTellsItsVersion) {
    struct Case {
        std::string program;
        std::string version;
    };
    const Case cases[] = {
        {ORVANE_TOOL_PROGRAM, "orvane-log " + kVersion + " (library " + kVersion + ")\n"},
        {ORVANE_SIM_PROGRAM, "orvane-sim " + kVersion + "\n"},
        {ORVANE_BENCH_PROGRAM, "orvane-bench " + kVersion + "\n"},
    };
    for (const Case& c : cases) {
        const std::string& path = c.program;
        if (!fs::exists(path)) continue;  // a build without the benchmarks
        ToolResult r = RunProgram(path, {"--version"});
        EXPECT_EQ(r.exitCode, 0) << c.program << r.err;
        EXPECT_EQ(r.out, c.version);
    }
}

TEST(ToolConventions, InfoAsJson) {
    orvane::sim::Options options;
    options.address = LoopbackAddress(0);
    orvane::sim::Module module(options);
    ASSERT_TRUE(module.Start());
    ToolResult r = RunTool({"info", "--address", LoopbackAddress(0), "--json"});
    ASSERT_EQ(r.exitCode, tools::kExitOk) << r.err;
    Json info;
    std::string error;
    ASSERT_TRUE(Json::Parse(r.out, &info, &error)) << error << r.out;
    EXPECT_EQ(info["address"].AsString(), LoopbackAddress(0));
    EXPECT_EQ(info["identity"]["id"].AsInteger(), 0xA5);
    EXPECT_EQ(info["identity"]["name"].AsString(), "SIM1");
    EXPECT_EQ(info["scan"]["channels"].AsInteger(), 8);
    EXPECT_EQ(info["scan"]["rate"].AsInteger(), 100);
    EXPECT_EQ(info["analog_inputs"].items().size(), 8u);
    EXPECT_EQ(info["digital_inputs"]["B"]["bits"].items().size(), 4u);
    module.Stop();
}

// A host name is looked up by the tool: the library takes dotted addresses only.
TEST(ToolConventions, HostNamesAreLookedUp) {
    orvane::sim::Options options;
    options.address = "127.0.0.1";
    options.commandPort = 0;  // free ports: 127.0.0.1 is shared with every other user
    options.dataPort = 0;
    orvane::sim::Module module(options);
    ASSERT_TRUE(module.Start());
    ToolResult r = RunTool({"info", "--address", "localhost", "--command-port",
                            std::to_string(module.options().commandPort), "--data-port",
                            std::to_string(module.options().dataPort)});
    EXPECT_EQ(r.exitCode, tools::kExitOk) << r.err;
    EXPECT_NE(r.out.find("the module at localhost (127.0.0.1)"), std::string::npos) << r.out;
    module.Stop();

    ToolResult unknown = RunTool({"info", "--address", "no-such-host.invalid"});
    EXPECT_EQ(unknown.exitCode, tools::kExitUnreachable) << unknown.err;
    EXPECT_NE(unknown.err.find("the host name is not known"), std::string::npos) << unknown.err;

    // Four numbers with dots are an address, told as one when a number is out of range.
    for (const char* bad : {"300.1.1.1", "10.0.0.256", "1.2..4"}) {
        ToolResult quad = RunTool({"info", "--address", bad});
        EXPECT_EQ(quad.exitCode, tools::kExitUnreachable) << quad.err;
        EXPECT_NE(quad.err.find("cannot reach the module at " + std::string(bad) +
                                ": it is not an IPv4 address"),
                  std::string::npos)
            << quad.err;
        EXPECT_EQ(quad.err.find("host name"), std::string::npos) << quad.err;
    }
}

// Each drawing of the live line, between its carriage return and its erase-to-end.
std::vector<std::string> LiveLines(const std::string& out) {
    std::vector<std::string> lines;
    const std::regex drawn("\r([^\r\x1b]*)\x1b\\[K");
    for (std::sregex_iterator it(out.begin(), out.end(), drawn), end; it != end; ++it) {
        lines.push_back((*it)[1]);
    }
    return lines;
}

// On a narrow terminal the live line stays within the width (it never wraps), shows the
// rate in scans per second as asked, and the time left of the duration.
TEST(ToolConventions, LiveLineFitsTheTerminalAndShowsTheTimeLeft) {
    if (!orvane::platform::ChildProcess::TerminalSupported()) {
        GTEST_SKIP() << "the Windows test support runs programs without a pseudo console";
    }
    for (int columns : {50, 120}) {
        SCOPED_TRACE(columns);
        ToolProcess tool(
            {"run", "--embedded-address", LoopbackAddress(1), "--folder", MakeTempFolder("narrow"),
             "--channels", "2", "--rate", "1000", "--seconds", "2"},
            true, columns);
        ASSERT_TRUE(tool.Wait());
        const std::string out = tool.Stdout();
        EXPECT_EQ(tool.exitCode(), tools::kExitOk) << out << tool.Stderr();
        const std::vector<std::string> lines = LiveLines(out);
        ASSERT_GT(lines.size(), 3u) << out;
        bool left = false;
        for (const std::string& line : lines) {
            EXPECT_LT(line.size(), static_cast<size_t>(columns)) << line;
            EXPECT_NE(line.find(" scans/s"), std::string::npos) << line;
            left = left || line.find(" s left") != std::string::npos;
        }
        EXPECT_TRUE(left) << out;
    }
}

TEST(ToolConventions, TheLibrarysLogIsKeptWithTheRun) {
    const std::string folder = MakeTempFolder("library-log");
    ToolResult r = RunTool({"run", "--embedded-address", LoopbackAddress(2), "--folder", folder,
                            "--scans", "100", "--library-log"});
    ASSERT_EQ(r.exitCode, tools::kExitOk) << r.out << r.err;
    const std::string log = folder + "/orvane-library-log/d/Debug/execption.txt";
    EXPECT_NE(r.out.find("Log:     " + fs::path(log).make_preferred().string()), std::string::npos)
        << r.out;
    // The acquisition's end is in it, among the lines of this run.
    EXPECT_NE(ReadFile(log).find("Finish Stop"), std::string::npos) << ReadFile(log);
    // Without the option the run's folder holds no log.
    const std::string plain = MakeTempFolder("no-library-log");
    ASSERT_EQ(RunTool({"run", "--embedded-address", LoopbackAddress(2), "--folder", plain,
                       "--scans", "100"})
                  .exitCode,
              0);
    EXPECT_FALSE(fs::exists(plain + "/orvane-library-log"));
}

// A dump whose reader goes away ("| head") ends as an interruption does, with exit code 130,
// as the help and the README say.
TEST(ToolConventions, ADumpIntoAClosedPipeEndsAsInterrupted) {
    if (orvane::test::WindowsPaths()) GTEST_SKIP() << "a POSIX shell's pipe";
    const std::string folder = MakeTempFolder("dump-pipe");
    ASSERT_EQ(RunTool({"run", "--embedded-address", LoopbackAddress(4), "--folder", folder,
                       "--channels", "8", "--scans", "40000", "--fast", "--quiet"})
                  .exitCode,
              0);
    ToolResult piped =
        RunProgram("/bin/sh", {"-c", "{ '" + orvane::test::ToolPath() + "' dump '" + folder +
                                         "'; echo \"exit $?\" >&2; } | head -n 2"});
    EXPECT_EQ(piped.out.rfind("scan,time_s,ch0", 0), 0u) << piped.out;
    EXPECT_NE(piped.err.find("exit 130"), std::string::npos) << piped.err;
    EXPECT_NE(piped.err.find("interrupted while writing the samples"), std::string::npos)
        << piped.err;
}

// Data on standard output, messages on standard error; "-o -" is standard output; counts
// in words agree with their number; a live view that lingers says so.
TEST(ToolConventions, StreamsAndWords) {
    const std::string folder = MakeTempFolder("streams");
    ToolResult one = RunTool({"run", "--embedded-address", LoopbackAddress(3), "--folder",
                              folder + "/one", "--channels", "1", "--scans", "1", "--rate", "100"});
    ASSERT_EQ(one.exitCode, 0) << one.out << one.err;
    EXPECT_NE(one.out.find("Samples: 1 (1 scan of 1 channel), 2 bytes"), std::string::npos)
        << one.out;
    EXPECT_NE(one.out.find("Check:   the 1 sample in the files matches what the module sent"),
              std::string::npos)
        << one.out;
    EXPECT_EQ(one.out.find("progress:"), std::string::npos) << one.out;
    EXPECT_EQ(one.out.find("Logging"), std::string::npos) << one.out;
    EXPECT_NE(one.err.find("Logging 1 channel at 100 scans/s"), std::string::npos) << one.err;

    if (!orvane::test::WindowsPaths()) {
        // Run in a folder of its own, so that a file named "-" would show.
        ToolResult dump =
            RunProgram("/bin/sh", {"-c", "cd '" + folder + "' && '" + orvane::test::ToolPath() +
                                             "' dump one -o - && ls"});
        ASSERT_EQ(dump.exitCode, 0) << dump.err;
        EXPECT_EQ(dump.out, "scan,time_s,ch0\n0,0,0\none\n");
    }

    if (!tools::LiveViewBuilt()) return;
    ToolResult linger =
        RunTool({"run", "--embedded-address", LoopbackAddress(3), "--folder", folder + "/linger",
                 "--scans", "10", "--serve", LoopbackAddress(3) + ":0", "--serve-linger", "0.5"});
    ASSERT_EQ(linger.exitCode, 0) << linger.err;
    EXPECT_TRUE(std::regex_search(
        linger.err, std::regex("Live view: serving for 0.5 s more at http://[0-9.:]+/ \\(Ctrl-C "
                               "ends it\\)\n")))
        << linger.err;
}

}  // namespace
