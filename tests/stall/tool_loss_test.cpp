// orvane-log under a disk that stalls longer than the library's write queue: the embedded
// module loses what its buffer cannot hold, and the run says so with the exact count, in
// its summary, its metadata and its exit code; the files hold exactly what arrived.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/programs.h"
#include "stall/disk_stall.h"
#include "support/test_support.h"
#include "tools/tool_process.h"

using namespace orvane::test;

namespace {

// The number after "key": in the JSON text, or -1 when it is null or missing.
long long Figure(const std::string& json, const std::string& key) {
    std::smatch match;
    if (!std::regex_search(json, match, std::regex("\"" + key + "\": ([0-9]+)"))) return -1;
    return std::stoll(match[1].str());
}

// Every number after "key": in the JSON text, in order (a null is left out).
std::vector<long long> Figures(const std::string& json, const std::string& key) {
    std::vector<long long> figures;
    const std::regex pattern("\"" + key + "\": ([0-9]+)");
    for (auto it = std::sregex_iterator(json.begin(), json.end(), pattern);
         it != std::sregex_iterator(); ++it) {
        figures.push_back(std::stoll((*it)[1].str()));
    }
    return figures;
}

// Runs orvane-log with `extra` arguments for 8 s of 8 channels at 100 kHz into a new
// folder whose disk stalls for 4 s after 1.5 s of logging; the tool's end.
ToolResult RunThroughAStall(const std::string& name, const std::vector<std::string>& extra) {
    ToolResult result;
    const std::string folder = MakeTempFolder(name);
    DiskStall stall(folder);
    std::vector<std::string> args = {"run",
                                     "--embedded-address",
                                     LoopbackAddress(0),
                                     "--folder",
                                     folder,
                                     "--channels",
                                     "8",
                                     "--rate",
                                     "100000",
                                     "--seconds",
                                     "8",
                                     "--json"};
    args.insert(args.end(), extra.begin(), extra.end());
    // A queue of 1 MiB holds 0.65 s at 1.6 MB a second, the module's buffer as much again.
    orvane::platform::SetEnvironment("ORVANE_WRITE_QUEUE_MIB", "1");
    ToolProcess tool(args);
    orvane::platform::SetEnvironment("ORVANE_WRITE_QUEUE_MIB", nullptr);
    EXPECT_TRUE(tool.started());
    EXPECT_TRUE(
        WaitFor([&] { return tool.Stderr().find("progress:") != std::string::npos; }, 30000));
    orvane::platform::SleepMs(1500);
    stall.Begin();
    orvane::platform::SleepMs(4000);
    stall.End();
    EXPECT_TRUE(tool.Wait(60000));
    result.exitCode = tool.exitCode();
    result.out = tool.Stdout();
    result.err = tool.Stderr();
    return result;
}

}  // namespace

TEST(StalledTool, ALongStallLosesAtTheModuleAndTheRunReportsTheExactLoss) {
    ASSERT_TRUE(DiskStall::Available()) << "the stall library is not preloaded";
    const ToolResult tool = RunThroughAStall("tool-stall", {});
    const std::string& out = tool.out;
    EXPECT_EQ(tool.exitCode, 8) << out << tool.err;
    const long long acquired = Figure(out, "module_acquired");
    const long long received = Figure(out, "received");
    const long long lost = Figure(out, "samples_lost");
    EXPECT_GT(lost, 800000) << out;  // more than a second of the stall
    EXPECT_EQ(lost, acquired - received) << out;
    // The files hold exactly the module's stream without what it lost.
    EXPECT_NE(out.find("match what the module sent (it sent what it did not lose)"),
              std::string::npos)
        << out;
    EXPECT_NE(tool.err.find("lost samples"), std::string::npos) << tool.err;
}

// The same stall under a run of two modules: each module's loss is measured and told on its
// own, and the run's exit code says that samples were lost.
TEST(StalledTool, ALongStallInARunOfTwoModulesReportsEachModulesLoss) {
    ASSERT_TRUE(DiskStall::Available()) << "the stall library is not preloaded";
    const ToolResult tool = RunThroughAStall("lab-stall", {"--modules", "2"});
    const std::string& out = tool.out;
    EXPECT_EQ(tool.exitCode, 8) << out << tool.err;
    const std::vector<long long> acquired = Figures(out, "module_acquired");
    const std::vector<long long> received = Figures(out, "received");
    const std::vector<long long> lost = Figures(out, "samples_lost");
    ASSERT_EQ(acquired.size(), 2u) << out;
    ASSERT_EQ(received.size(), 2u) << out;
    ASSERT_EQ(lost.size(), 2u) << out;
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_GT(lost[i], 800000) << out;  // more than a second of the stall
        EXPECT_EQ(lost[i], acquired[i] - received[i]) << out;
    }
    EXPECT_NE(out.find("match what the module sent (it sent what it did not lose)"),
              std::string::npos)
        << out;
}
