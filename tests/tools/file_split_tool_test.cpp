// Files split by size (run --file-mib, and the run body's "file_mib") and on command (the
// service's POST /api/runs/ID/split), as a user meets them: files that begin on whole scans,
// hold the stream once and in order, and a run file that says why each file began.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "service_support.h"
#include "sim_modules.h"
#include "support/test_support.h"
#include "tool_process.h"
#include "tools/base/exit_codes.h"
#include "tools/base/json.h"
#include "tools/records/run_metadata.h"

namespace fs = std::filesystem;
using orvane::test::Call;
using orvane::test::LoopbackAddress;
using orvane::test::MakeTempFolder;
using orvane::test::Reply;
using orvane::test::RunTool;
using orvane::test::ToolProcess;
using orvane::test::ToolResult;
using orvane::test::WaitFor;
namespace tools = orvane::tools;

namespace {

constexpr uint64_t kMaxReceiveBytes = 29200;

// The one run file below `folder`.
tools::RunMetadata RunFileIn(const std::string& folder) {
    tools::RunMetadata metadata;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!tools::IsMetadataFileName(entry.path().filename().string())) continue;
        std::string error;
        EXPECT_TRUE(tools::ReadMetadataFile(entry.path().string(), &metadata, &error)) << error;
        return metadata;
    }
    ADD_FAILURE() << "no run file below " << folder;
    return metadata;
}

std::vector<std::string> ReasonsOf(const tools::RunMetadata& metadata) {
    std::vector<std::string> reasons;
    for (const tools::FileDetail& detail : metadata.fileDetails) reasons.push_back(detail.reason);
    return reasons;
}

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

TEST(FileSplits, TheServiceSplitsARunOnCommand) {
    auto module = orvane::test::StartSimModule(LoopbackAddress(1));
    const std::string folder = MakeTempFolder("service-split");
    ToolProcess tool({"serve", LoopbackAddress(0) + ":0", "--folder", folder});
    const orvane::test::ServiceUrl service = orvane::test::WaitForUrl(tool, "Serving runs on ");
    ASSERT_GT(service.port, 0);

    // A size below the least is refused, naming the field.
    const std::string modules =
        "\"modules\": [{\"address\": \"" + LoopbackAddress(1) + "\", \"name\": \"m0\"}]";
    const Reply small = Call(service, "POST", "/api/runs", "{\"file_mib\": 0.05, " + modules + "}");
    EXPECT_EQ(small.status, 400) << small.text;
    EXPECT_EQ(small.body["field"].AsString(), "file_mib") << small.text;

    const Reply started =
        Call(service, "POST", "/api/runs", "{\"channels\": 3, \"rate\": 2000, " + modules + "}");
    ASSERT_EQ(started.status, 201) << started.text;
    const std::string id = started.body["id"].AsString();
    const auto samples = [&] {
        const Reply run = Call(service, "GET", "/api/runs/" + id);
        const auto& modules = run.body["modules"].items();
        return modules.empty() ? int64_t{0} : modules[0]["samples"].AsInteger();
    };
    for (int64_t at : {3000, 9000}) {
        ASSERT_TRUE(WaitFor([&] { return samples() >= at; }, 60000));
        const Reply split = Call(service, "POST", "/api/runs/" + id + "/split");
        ASSERT_EQ(split.status, 200) << split.text;
        ASSERT_EQ(split.body["modules"].items().size(), 1u) << split.text;
        EXPECT_EQ(split.body["modules"].items()[0].AsString(), "m0") << split.text;
    }
    ASSERT_TRUE(WaitFor([&] { return samples() >= 12000; }, 60000));
    const Reply stopped = Call(service, "POST", "/api/runs/" + id + "/stop");
    ASSERT_EQ(stopped.status, 200) << stopped.text;
    EXPECT_EQ(stopped.body["exit_code"].AsInteger(), 0) << stopped.text;

    const Reply over = Call(service, "POST", "/api/runs/" + id + "/split");
    EXPECT_EQ(over.status, 409) << over.text;
    EXPECT_EQ(over.body["error"].AsString(), "run " + id + " is not logging") << over.text;
    EXPECT_EQ(Call(service, "POST", "/api/runs/99/split").status, 404);

    ASSERT_EQ(stopped.body["modules"].items().size(), 1u) << stopped.text;
    const tools::Json& summary = stopped.body["modules"].items()[0];
    const tools::RunMetadata metadata = RunFileIn(summary["folder"].AsString());
    EXPECT_EQ(ReasonsOf(metadata), (std::vector<std::string>{"start", "command", "command"}));
    for (const tools::FileDetail& detail : metadata.fileDetails) {
        EXPECT_EQ(detail.bytes % 6, 0u) << detail.path;
    }
    EXPECT_TRUE(orvane::test::HoldsStream(summary["folder"].AsString(), 3,
                                          static_cast<uint64_t>(summary["samples"].AsInteger())));
}
