// orvane-log built without its live view: --serve is refused before the module is reached
// or the folder made, with a message and the code of bad arguments, and the help says so.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"
#include "tool_process.h"
#include "tools/base/exit_codes.h"

namespace fs = std::filesystem;
using orvane::test::LoopbackAddress;
using orvane::test::MakeTempFolder;
using orvane::test::RunTool;
using orvane::test::ToolResult;

TEST(NoLiveView, ServeIsRefusedBeforeTheModuleOrTheFolder) {
    const std::string folder = MakeTempFolder("no-live-view") + "/run";
    // Nothing listens on these ports: a run that got as far as connecting would end with
    // the code of an unreachable module instead.
    for (const char* serve : {"8080", "127.0.0.1:0", "not an address"}) {
        SCOPED_TRACE(serve);
        ToolResult r = RunTool({"run", "--address", LoopbackAddress(0), "--command-port", "9",
                                "--data-port", "9", "--folder", folder, "--serve", serve});
        EXPECT_EQ(r.exitCode, orvane::tools::kExitBadArguments);
        EXPECT_NE(r.err.find("orvane-log: this build of orvane-log has no live view"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(folder));
    }
}

TEST(NoLiveView, HelpSaysTheLiveViewIsNotAvailable) {
    ToolResult r = RunTool({"run", "--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("not available in this build"), std::string::npos) << r.out;
}

TEST(NoLiveView, ARunWithoutServeStillLogsWhateverTheToken) {
    // The token alone (as ORVANE_LIVE_TOKEN may set it for every run) asks for no view.
    const std::string folder = MakeTempFolder("no-live-view-run");
    ToolResult r =
        RunTool({"run", "--embedded-address", LoopbackAddress(1), "--folder", folder, "--channels",
                 "2", "--scans", "100", "--quiet", "--serve-token", "abcdefghijklmnop0123"});
    EXPECT_EQ(r.exitCode, orvane::tools::kExitOk) << r.err;
}

TEST(NoLiveView, FleetIsRefusedAndSaysWhy) {
    ToolResult r = RunTool({"fleet", "status", "--broker", "mqtt://" + LoopbackAddress(0)});
    EXPECT_EQ(r.exitCode, orvane::tools::kExitBadArguments);
    EXPECT_NE(r.err.find("this build of orvane-log has no broker link"), std::string::npos)
        << r.err;
    ToolResult help = RunTool({"fleet", "--help"});
    EXPECT_NE(help.out.find("not available in this build"), std::string::npos) << help.out;
}
