// Files split by size (run --file-mib, and the run body's "file_mib") and on command (the
// service's POST /api/runs/ID/split, in service_split_test.cpp), as a user meets them: files that
// begin on whole scans, hold the stream once and in order, and a run file that says why each file
// began.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run_file_reasons.h"
#include "sim_modules.h"
#include "support/test_support.h"
#include "tool_process.h"
#include "tools/base/exit_codes.h"
#include "tools/base/json.h"
#include "tools/records/run_metadata.h"

namespace fs = std::filesystem;
using orvane::test::LoopbackAddress;
using orvane::test::MakeTempFolder;
using orvane::test::ReasonsOf;
using orvane::test::RunFileIn;
using orvane::test::RunTool;
using orvane::test::ToolProcess;
using orvane::test::ToolResult;
using orvane::test::WaitFor;
namespace tools = orvane::tools;

namespace {

constexpr uint64_t kMaxReceiveBytes = 29200;

}  // namespace

TEST(FileSplits, RunSplitsTheFilesAtTheSizeOnWholeScans) {
    const std::string folder = MakeTempFolder("file-mib");
    const int channels = 8;
    const ToolResult r =
        RunTool({"run", "--embedded-address", LoopbackAddress(0), "--folder", folder, "--channels",
                 "8", "--rate", "20000", "--scans", "40000", "--file-mib", "0.1", "--quiet"});
    ASSERT_EQ(r.exitCode, tools::kExitOk) << r.out << r.err;

    const tools::RunMetadata metadata = RunFileIn(folder);
    EXPECT_DOUBLE_EQ(metadata.fileMib, 0.1);
    const uint64_t limit = 102 * 1024;  // 0.1 MiB to the KiB
    ASSERT_GE(metadata.fileDetails.size(), 5u);
    uint64_t next = 0;
    for (size_t i = 0; i < metadata.fileDetails.size(); ++i) {
        const tools::FileDetail& detail = metadata.fileDetails[i];
        EXPECT_EQ(detail.firstSample, next) << detail.path;
        EXPECT_EQ(detail.bytes % (2u * channels), 0u) << detail.path;
        EXPECT_LE(detail.bytes, limit + kMaxReceiveBytes) << detail.path;
        EXPECT_EQ(detail.reason, i == 0 ? "start" : "size") << detail.path;
        next += detail.samples;
    }
    EXPECT_EQ(next, 40000u * channels);
    EXPECT_TRUE(orvane::test::HoldsStream(folder, channels, 40000u * channels));
}

TEST(FileSplits, ASizeOutOfRangeIsRefused) {
    const std::string folder = MakeTempFolder("file-mib-bad");
    for (const char* mib : {"0.05", "-1", "many"}) {
        const ToolResult r = RunTool({"run", "--embedded-address", LoopbackAddress(0), "--folder",
                                      folder, "--scans", "10", "--file-mib", mib});
        EXPECT_EQ(r.exitCode, tools::kExitBadArguments) << mib << r.err;
        EXPECT_NE(r.err.find("--file-mib"), std::string::npos) << mib << r.err;
    }
}
