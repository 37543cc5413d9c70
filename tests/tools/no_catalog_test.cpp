// orvane-log built without its catalog (no SQLite or libpq for the system, as the Windows
// build): catalog and collect are refused with a message and the code of bad arguments,
// before any file is made, and their help says so.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"
#include "tool_process.h"
#include "tools/base/exit_codes.h"

namespace fs = std::filesystem;
using orvane::test::MakeTempFolder;
using orvane::test::RunTool;
using orvane::test::ToolResult;

TEST(NoCatalog, CatalogAndCollectAreRefusedSayingWhy) {
    const std::string folder = MakeTempFolder("no-catalog");
    const std::vector<std::vector<std::string>> commands = {
        {"catalog", "--folder", folder + "/catalog"},
        {"collect", "--service", "http://127.0.0.1:9", "--to", folder + "/store"}};
    for (const auto& command : commands) {
        SCOPED_TRACE(command[0]);
        const ToolResult r = RunTool(command);
        EXPECT_EQ(r.exitCode, orvane::tools::kExitBadArguments);
        EXPECT_NE(r.err.find(command[0] + " is not available in this build of orvane-log"),
                  std::string::npos)
            << r.err;
        const ToolResult help = RunTool({command[0], "--help"});
        EXPECT_NE(help.out.find("not available in this build"), std::string::npos) << help.out;
    }
    EXPECT_FALSE(fs::exists(folder + "/catalog"));
    EXPECT_FALSE(fs::exists(folder + "/store"));
}
