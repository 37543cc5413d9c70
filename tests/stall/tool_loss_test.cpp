// orvane-log under a disk that stalls longer than the library's write queue: the embedded
// module loses what its buffer cannot hold, and the run says so with the exact count, in
// its summary, its metadata and its exit code; the files hold exactly what arrived.
#include <gtest/gtest.h>

#include <regex>
#include <string>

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

}  // namespace

TEST(StalledTool, ALongStallLosesAtTheModuleAndTheRunReportsTheExactLoss) {
    ASSERT_TRUE(DiskStall::Available()) << "the stall library is not preloaded";
    const std::string folder = MakeTempFolder("tool-stall");
    DiskStall stall(folder);
    // A queue of 1 MiB holds 0.65 s at 1.6 MB a second, the module's buffer as much again.
    orvane::platform::SetEnvironment("ORVANE_WRITE_QUEUE_MIB", "1");
    ToolProcess tool({"run", "--embedded-address", LoopbackAddress(0), "--folder", folder,
                      "--channels", "8", "--rate", "100000", "--seconds", "8", "--json"});
    orvane::platform::SetEnvironment("ORVANE_WRITE_QUEUE_MIB", nullptr);
    ASSERT_TRUE(tool.started());
    ASSERT_TRUE(
        WaitFor([&] { return tool.Stderr().find("progress:") != std::string::npos; }, 30000));
    orvane::platform::SleepMs(1500);
    stall.Begin();
    orvane::platform::SleepMs(4000);
    stall.End();
    ASSERT_TRUE(tool.Wait(60000));
    const std::string out = tool.Stdout();
    EXPECT_EQ(tool.exitCode(), 8) << out << tool.Stderr();
    const long long acquired = Figure(out, "module_acquired");
    const long long received = Figure(out, "received");
    const long long lost = Figure(out, "samples_lost");
    EXPECT_GT(lost, 800000) << out;  // more than a second of the stall
    EXPECT_EQ(lost, acquired - received) << out;
    // The files hold exactly the module's stream without what it lost.
    EXPECT_NE(out.find("match what the module sent (it sent what it did not lose)"),
              std::string::npos)
        << out;
    EXPECT_NE(tool.Stderr().find("lost samples"), std::string::npos) << tool.Stderr();
}
