// orvane-log run into a disk that fills up: the run ends "disk full" with the system's text
// and an exit code of its own, its summary and run file say what the files hold, and no
// empty sample file or half-written run file is left.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/small_disk.h"
#include "support/test_support.h"
#include "tool_process.h"
#include "tools/base/exit_codes.h"
#include "tools/base/json.h"

namespace fs = std::filesystem;

using orvane::test::LoopbackAddress;
using orvane::test::MakeTempFolder;
using orvane::test::RunTool;
using orvane::test::ToolResult;

TEST(ToolDiskFull, ARunIntoAFullDiskEndsDiskFullAndSaysWhatTheFilesHold) {
    orvane::test::SmallDisk disk;
    std::string why;
    const std::string folder = MakeTempFolder("tool-small-disk");
    if (!disk.Make(folder, 1 << 20, &why)) GTEST_SKIP() << why;
    if (!disk.mounted()) GTEST_SKIP() << "the run file needs a disk of its own";
    // 8 channels at 2000 scans per second: 32 kB a second; the room lasts a few seconds.
    ASSERT_TRUE(disk.Fill(160 * 1024));
    const ToolResult r = RunTool({"run", "--embedded-address", LoopbackAddress(3), "--folder",
                                  folder, "--seconds", "30", "--channels", "8", "--rate", "2000"});
    EXPECT_EQ(r.exitCode, orvane::tools::kExitDiskFull) << r.err << r.out;
    EXPECT_NE(r.err.find("disk full"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    // Not taken for files that lost data: the files hold what the disk took.
    EXPECT_EQ(r.err.find("were received"), std::string::npos) << r.err;

    uint64_t sampleBytes = 0;
    std::string runFile;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = entry.path().filename().string();
        EXPECT_NE(entry.path().extension(), ".part") << "a half-written file is left: " << name;
        if (entry.path().extension() == ".bin") {
            EXPECT_GT(entry.file_size(), 0u) << "an empty sample file: " << name;
            sampleBytes += entry.file_size();
        }
        if (name.rfind("orvane-run-", 0) == 0 && entry.path().extension() == ".json")
            runFile = entry.path().string();
    }
    ASSERT_FALSE(runFile.empty());
    orvane::tools::Json json;
    std::string error;
    ASSERT_TRUE(orvane::tools::Json::Parse(orvane::test::ReadFile(runFile), &json, &error))
        << error;
    EXPECT_EQ(json["end_reason"].AsString(), "disk full");
    EXPECT_EQ(static_cast<uint64_t>(json["samples"].AsInteger()), sampleBytes / 2);
    EXPECT_GT(sampleBytes, 0u);
    EXPECT_EQ(sampleBytes % 16, 0u);  // whole scans of 8 channels
}
