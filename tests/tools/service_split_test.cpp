// The service's POST /api/runs/ID/split, as a user meets it: a new file on command for every
// logging module, on a whole scan, the stream held once and in order, and a run file that says
// why each file began; refused when the run is not logging.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_file_reasons.h"
#include "service_support.h"
#include "sim_modules.h"
#include "support/test_support.h"
#include "tool_process.h"
#include "tools/base/json.h"
#include "tools/records/run_metadata.h"

using orvane::test::Call;
using orvane::test::LoopbackAddress;
using orvane::test::MakeTempFolder;
using orvane::test::ReasonsOf;
using orvane::test::Reply;
using orvane::test::RunFileIn;
using orvane::test::ToolProcess;
using orvane::test::WaitFor;
namespace tools = orvane::tools;

TEST(FileSplits, TheServiceSplitsARunOnCommand) {
    auto module = orvane::test::StartSimModule(LoopbackAddress(1));
    const std::string folder = MakeTempFolder("service-split");
    // Port 0 lets the system pick a free port, so the address to call has to be read from what the
    // tool prints.
    ToolProcess tool({"serve", LoopbackAddress(0) + ":0", "--folder", folder});
    const orvane::test::ServiceUrl service = orvane::test::WaitForUrl(tool, "Serving runs on ");
    ASSERT_GT(service.port, 0);

    // A size below the least is refused, naming the field.
    const std::string modules =
        "\"modules\": [{\"address\": \"" + LoopbackAddress(1) + "\", \"name\": \"m0\"}]";
    // The modules part is the same as in the start below, so the size is the one field that can
    // cause the refusal.
    const Reply small = Call(service, "POST", "/api/runs", "{\"file_mib\": 0.05, " + modules + "}");
    EXPECT_EQ(small.status, 400) << small.text;
    EXPECT_EQ(small.body["field"].AsString(), "file_mib") << small.text;

    const Reply started =
        Call(service, "POST", "/api/runs", "{\"channels\": 3, \"rate\": 2000, " + modules + "}");
    ASSERT_EQ(started.status, 201) << started.text;
    const std::string id = started.body["id"].AsString();
    // Asks the service afresh on each call. An empty module list counts as 0 samples, which keeps
    // the waits polling instead of indexing into nothing.
    const auto samples = [&] {
        const Reply run = Call(service, "GET", "/api/runs/" + id);
        const auto& modules = run.body["modules"].items();
        return modules.empty() ? int64_t{0} : modules[0]["samples"].AsInteger();
    };
    // Each split waits for a higher count, so samples have arrived before both commands. Polling
    // may overshoot, hence at least 3000 and 9000 rather than exactly.
    for (int64_t at : {3000, 9000}) {
        ASSERT_TRUE(WaitFor([&] { return samples() >= at; }, 60000));
        const Reply split = Call(service, "POST", "/api/runs/" + id + "/split");
        ASSERT_EQ(split.status, 200) << split.text;
        ASSERT_EQ(split.body["modules"].items().size(), 1u) << split.text;
        EXPECT_EQ(split.body["modules"].items()[0].AsString(), "m0") << split.text;
    }
    // Waits past the second threshold so that the last file has time to receive samples before the
    // stop.
    ASSERT_TRUE(WaitFor([&] { return samples() >= 12000; }, 60000));
    const Reply stopped = Call(service, "POST", "/api/runs/" + id + "/stop");
    ASSERT_EQ(stopped.status, 200) << stopped.text;
    EXPECT_EQ(stopped.body["exit_code"].AsInteger(), 0) << stopped.text;

    // A stopped run is still known, so it answers 409 with a reason, while an id that was never
    // given out answers 404.
    const Reply over = Call(service, "POST", "/api/runs/" + id + "/split");
    EXPECT_EQ(over.status, 409) << over.text;
    EXPECT_EQ(over.body["error"].AsString(), "run " + id + " is not logging") << over.text;
    EXPECT_EQ(Call(service, "POST", "/api/runs/99/split").status, 404);

    ASSERT_EQ(stopped.body["modules"].items().size(), 1u) << stopped.text;
    const tools::Json& summary = stopped.body["modules"].items()[0];
    const tools::RunMetadata metadata = RunFileIn(summary["folder"].AsString());
    // One file from the start and one for each of the two loop passes. The split refused after the
    // stop must add no entry.
    EXPECT_EQ(ReasonsOf(metadata), (std::vector<std::string>{"start", "command", "command"}));
    for (const tools::FileDetail& detail : metadata.fileDetails) {
        // A scan is 3 channels of 2 bytes, 6 in all. A file of 6002 bytes would leave a remainder
        // of 2, meaning a scan was cut between files.
        EXPECT_EQ(detail.bytes % 6, 0u) << detail.path;
    }
    // Checked over the whole folder against the stop's own count, so samples lost or repeated
    // where one file ends and the next begins would show.
    EXPECT_TRUE(orvane::test::HoldsStream(summary["folder"].AsString(), 3,
                                          static_cast<uint64_t>(summary["samples"].AsInteger())));
}
