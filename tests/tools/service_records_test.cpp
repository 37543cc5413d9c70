// What orvane-log serve keeps of its runs, in memory and on disk, for any
// number of runs and markers: markers appended at a cost of their own (a capped
// number per run, while the metrics answer), ended runs that leave memory but
// still answer from their folders, and runs that a SIGKILL leaves behind, found
// again by a service started on the same folder with files that say what they
// hold and ids that go on.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "service_support.h"
#include "sim/sim.h"
#include "sim_modules.h"
#include "support/test_support.h"
#include "tool_process.h"
#include "tools/base/json.h"
#include "tools/records/marker_file.h"
#include "tools/records/run_metadata.h"

using orvane::test::Call;
using orvane::test::LoopbackAddress;
using orvane::test::MakeTempFolder;
using orvane::test::Reply;
using orvane::test::ToolProcess;
using orvane::test::WaitFor;
namespace tools = orvane::tools;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// One `orvane-log serve` process over a runs folder. It is itself the `ServiceUrl` that the
// process printed, so the object can be handed straight to `Call`. Because the folder comes from
// the test, a second `Service` can be started on the folder a first one left behind.
struct Service : orvane::test::ServiceUrl {
    std::unique_ptr<ToolProcess> tool;
    std::string folder;

    // `extra` goes after the fixed arguments. The constructor can't fail a test itself, so each
    // test checks `port` before its first request.
    explicit Service(std::string runs, const std::vector<std::string>& extra = {})
        : folder(std::move(runs)) {
        std::vector<std::string> args = {"serve", LoopbackAddress(0) + ":0", "--folder", folder};
        args.insert(args.end(), extra.begin(), extra.end());
        tool = std::make_unique<ToolProcess>(args);
        // Assigns only the `ServiceUrl` part of this object and leaves `tool` and `folder` as they
        // are. The process has to exist first, since the address is read from what it prints.
        static_cast<orvane::test::ServiceUrl&>(*this) =
            orvane::test::WaitForUrl(*tool, "Serving runs on ");
    }
    Reply Get(const std::string& path) const { return Call(*this, "GET", path); }
    Reply Post(const std::string& path, const std::string& body) const {
        return Call(*this, "POST", path, body);
    }
};

// `settings` is raw JSON spliced in after the rate, so it must be empty or begin with a comma: `,
// "seconds": 0.3` gives `"rate": 1000, "seconds": 0.3, "modules": ...`. Without `seconds`, the
// tests end the run themselves, by a stop or a kill. The name `left` is also the subfolder where
// the module's files are looked for.
std::string RunBody(const std::string& settings = "") {
    return "{\"channels\": 2, \"rate\": 1000" + settings + ", \"modules\": [{\"address\": \"" +
           LoopbackAddress(1) + "\", \"name\": \"left\"}]}";
}

bool WaitForSamples(const Service& service, const std::string& id) {
    return WaitFor(
        [&] {
            // The status and the module list are checked before the first module is indexed, so an
            // answer without modules counts as not yet and is polled again.
            const Reply run = service.Get("/api/runs/" + id);
            return run.status == 200 && !run.body["modules"].items().empty() &&
                   run.body["modules"].items()[0]["samples"].AsInteger() > 0;
        },
        60000);
}

// Waits for `ended` alone; a run in another final state, such as `interrupted`, would use up the
// whole minute.
bool WaitForEnd(const Service& service, const std::string& id) {
    return WaitFor(
        [&] { return service.Get("/api/runs/" + id).body["state"].AsString() == "ended"; }, 60000);
}

std::vector<tools::Json> MarkersIn(const std::string& path) {
    std::vector<tools::Json> markers;
    std::string error;
    // EXPECT rather than ASSERT, as gtest's ASSERT macros return without a value and can't be used
    // in a function that returns one.
    EXPECT_TRUE(tools::ReadMarkerFile(path, &markers, &error)) << error;
    return markers;
}

// The bytes of the run's sample files (named relative to its folder).
uint64_t BytesOf(const std::string& folder, const tools::Json& files) {
    uint64_t bytes = 0;
    for (const tools::Json& file : files.items()) {
        std::error_code code;
        // The overload with an error code doesn't throw, so a missing file fails the expectation
        // below by name instead of ending the test with an exception.
        bytes += fs::file_size(fs::path(folder) / file.AsString(), code);
        EXPECT_FALSE(code) << file.AsString();
    }
    return bytes;
}

tools::Json ReadJsonFile(const std::string& path) {
    // A file that can't be opened leaves the text empty, so it is the parse below that has to
    // report it, with the path.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    tools::Json json;
    std::string error;
    EXPECT_TRUE(tools::Json::Parse(text.str(), &json, &error)) << path << ": " << error;
    return json;
}

}  // namespace

TEST(ServiceMarkers, TenThousandAppendWhileMetricsAnswerAndTheCapRefusesMore) {
    auto module = orvane::test::StartSimModule(LoopbackAddress(1));
    ASSERT_TRUE(module);
    const int cap = 10000;
    Service service(MakeTempFolder("markers"), {"--max-markers", std::to_string(cap)});
    ASSERT_GT(service.port, 0);
    const Reply run = service.Post("/api/runs", RunBody());
    ASSERT_EQ(run.status, 201) << run.text;
    const std::string id = run.body["id"].AsString();
    ASSERT_TRUE(WaitForSamples(service, id));

    // Keeps the metrics thread asking for as long as the posters run. `slowestMetrics` needs no
    // lock: that thread alone writes it, and it is read only after the join.
    std::atomic<bool> marking{true};
    double slowestMetrics = 0.0;
    std::thread metrics([&] {
        while (marking) {
            const Clock::time_point start = Clock::now();
            EXPECT_EQ(service.Get("/metrics").status, 200);
            slowestMetrics = std::max(slowestMetrics,
                                      std::chrono::duration<double>(Clock::now() - start).count());
        }
    });
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> posters;
    std::atomic<int> taken{0};
    for (int t = 0; t < 4; ++t) {
        posters.emplace_back([&, t] {
            // Each poster takes every fourth number from its own start: poster 1 sends m1, m5, up
            // to m9997. Together the four send each of the 10000 once, exactly the cap, so every
            // one must be accepted. `t` is captured by value because the loop goes on changing it.
            for (int i = t; i < cap; i += 4) {
                const Reply marker = service.Post("/api/runs/" + id + "/markers",
                                                  "{\"text\": \"m" + std::to_string(i) + "\"}");
                if (marker.status == 201) ++taken;
            }
        });
    }
    for (std::thread& poster : posters) poster.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    marking = false;
    metrics.join();
    EXPECT_EQ(taken.load(), cap);
    // Rewriting every marker for each new one took minutes for as many.
    EXPECT_LT(seconds, 45.0);
    EXPECT_LT(slowestMetrics, 2.0);

    // The run is still logging here, so the refusal comes from the cap and not from a run that is
    // over.
    const Reply beyond = service.Post("/api/runs/" + id + "/markers", "{\"text\": \"one more\"}");
    EXPECT_EQ(beyond.status, 409) << beyond.text;
    const Reply status = service.Get("/api/runs/" + id);
    EXPECT_EQ(status.body["marker_count"].AsInteger(), cap);
    EXPECT_LE(status.body["markers"].items().size(), 100u) << "a status holds the last markers";

    const Reply stop = service.Post("/api/runs/" + id + "/stop", "{}");
    ASSERT_EQ(stop.status, 200) << stop.text;
    const std::string folder = status.body["folder"].AsString();
    // The markers are kept twice, in the run's folder and in the module's own, and both files must
    // hold all of them.
    const std::vector<tools::Json> markers = MarkersIn(folder + "/" + tools::kMarkerFileName);
    EXPECT_EQ(markers.size(), static_cast<size_t>(cap));
    EXPECT_EQ(MarkersIn(folder + "/left/" + tools::kMarkerFileName).size(),
              static_cast<size_t>(cap));
    const tools::Json lab = ReadJsonFile(status.body["metadata"].AsString());
    EXPECT_EQ(lab["markers_file"].AsString(), tools::kMarkerFileName);
    EXPECT_EQ(lab["marker_count"].AsInteger(), cap);
    // The readers of dump, plot and export find them through the module's
    // metadata.
    tools::RunMetadata left;
    std::string error;
    // The module's metadata path is relative to the run's folder, unlike the run's own, which is
    // opened as given.
    ASSERT_TRUE(tools::ReadMetadataFile(
        folder + "/" + lab["modules"].items()[0]["metadata"].AsString(), &left, &error))
        << error;
    ASSERT_EQ(left.markers.items().size(), static_cast<size_t>(cap));
    // Four threads post at once, so which marker came first isn't fixed; only the shared `m` can
    // be checked. Its position is above 0 because samples were awaited before marking.
    EXPECT_EQ(left.markers.items()[0]["text"].AsString().substr(0, 1), "m");
    EXPECT_GT(left.markers.items()[0]["samples"].AsInteger(), 0);
}

TEST(ServiceMemory, EndedRunsLeaveMemoryAndStillAnswerFromTheirFolders) {
    auto module = orvane::test::StartSimModule(LoopbackAddress(1));
    ASSERT_TRUE(module);
    Service service(MakeTempFolder("forget"), {"--keep-ended", "2"});
    ASSERT_GT(service.port, 0);
    std::vector<std::string> ids;
    for (int i = 0; i < 5; ++i) {
        const Reply run = service.Post("/api/runs", RunBody(", \"seconds\": 0.3"));
        ASSERT_EQ(run.status, 201) << run.text;
        ids.push_back(run.body["id"].AsString());
        // Each run ends before the next starts, so the order of ending is the order of the ids,
        // and the two kept must be the last two.
        ASSERT_TRUE(WaitForEnd(service, ids.back()));
    }
    // The last run leaves memory once its thread is done, right after its end.
    Reply list;
    std::set<std::string> listed;
    // The result is not checked here: `list` and `listed` keep the last poll, and the expectation
    // below reports a timeout along with the answer's text.
    WaitFor([&] {
        list = service.Get("/api/runs");
        listed.clear();
        for (const tools::Json& run : list.body["runs"].items())
            listed.insert(run["id"].AsString());
        return listed.size() <= 2;
    });
    EXPECT_EQ(listed, (std::set<std::string>{ids[3], ids[4]})) << list.text;

    // The first run from its folder, as it ended.
    const Reply first = service.Get("/api/runs/" + ids[0]);
    ASSERT_EQ(first.status, 200) << first.text;
    EXPECT_EQ(first.body["state"].AsString(), "ended");
    EXPECT_EQ(first.body["id"].AsString(), ids[0]);
    ASSERT_EQ(first.body["modules"].items().size(), 1u);
    const tools::Json& left = first.body["modules"].items()[0];
    EXPECT_GT(left["samples"].AsInteger(), 0) << first.text;
    EXPECT_EQ(left["exit_code"].AsInteger(-1), 0) << first.text;
    // The count reported from the folder must agree with the sample files themselves, read as a
    // stream of 2 channels.
    EXPECT_TRUE(orvane::test::HoldsStream(first.body["folder"].AsString(), 2,
                                          static_cast<uint64_t>(left["samples"].AsInteger())));
    EXPECT_EQ(service.Get("/api/runs/99").status, 404);

    const std::string metrics = service.Get("/metrics").text;
    // The closing quote is part of the search, so run 1 isn't mistaken for run 10.
    EXPECT_EQ(metrics.find("run=\"" + ids[0] + "\""), std::string::npos) << metrics;
    EXPECT_NE(metrics.find("run=\"" + ids[4] + "\""), std::string::npos) << metrics;
}

TEST(ServiceRestart, SigkillMidRunLeavesFilesTheMetadataDescribesAndIdsGoOn) {
    auto module = orvane::test::StartSimModule(LoopbackAddress(1));
    ASSERT_TRUE(module);
    const std::string folder = MakeTempFolder("restart");
    std::string id, metadata, runFolder;
    {
        // The block ends the first service's life before the second starts on the same folder; the
        // id and paths are declared outside to outlive it.
        Service service(folder);
        ASSERT_GT(service.port, 0);
        const Reply run = service.Post("/api/runs", RunBody());
        ASSERT_EQ(run.status, 201) << run.text;
        id = run.body["id"].AsString();
        metadata = run.body["metadata"].AsString();
        runFolder = run.body["folder"].AsString();
        ASSERT_TRUE(WaitForSamples(service, id));
        // Long enough for the run files to be brought up to date while it logs.
        std::this_thread::sleep_for(std::chrono::seconds(4));
        service.tool->Kill();
        // Waiting makes sure the process is gone, so nothing still writes to the files when they
        // are measured below.
        ASSERT_TRUE(service.tool->Wait());
    }
    const tools::Json lab = ReadJsonFile(metadata);
    EXPECT_TRUE(lab["end_time"].IsNull());
    ASSERT_EQ(lab["modules"].items().size(), 1u);
    const tools::Json& left = lab["modules"].items()[0]["run"];
    const int64_t samples = left["samples"].AsInteger();
    // A count this high shows that the metadata was written again while the run logged, not just
    // at its start.
    EXPECT_GT(samples, 1000) << left.Write(2);
    const uint64_t bytes = BytesOf(runFolder + "/left", left["files"]);
    // What the files hold when the file was last written, and what came after it
    // at most a few seconds' worth.
    EXPECT_LE(static_cast<uint64_t>(samples) * 2, bytes);
    // The margin is 2 bytes a sample, 2 channels, 1000 samples a second and 10 seconds, or 40000
    // bytes. With 6000 samples in the metadata, the files must hold at least 12000 bytes and fewer
    // than 52000.
    EXPECT_GT(static_cast<uint64_t>(samples) * 2 + 2 * 2 * 1000 * 10, bytes);
    // The files begin with the module's stream, at least as far as the metadata says.
    std::vector<std::string> paths;
    for (const tools::Json& file : left["files"].items()) {
        paths.push_back(runFolder + "/left/" + file.AsString());
    }
    const orvane::sim::StreamCheck check = orvane::sim::CheckStreamFiles(paths, 2);
    EXPECT_TRUE(check.matches) << check.error;
    // The metadata may lag behind the files but must never claim samples they don't hold.
    EXPECT_GE(check.samples, static_cast<uint64_t>(samples));

    Service again(folder);
    ASSERT_GT(again.port, 0);
    const Reply list = again.Get("/api/runs");
    ASSERT_EQ(list.body["runs"].items().size(), 1u) << list.text;
    const tools::Json& found = list.body["runs"].items()[0];
    EXPECT_EQ(found["id"].AsString(), id);
    EXPECT_EQ(found["state"].AsString(), "interrupted");
    EXPECT_EQ(found["folder"].AsString(), runFolder);
    // The count is the one in the metadata at the kill, even where the files hold more.
    EXPECT_EQ(again.Get("/api/runs/" + id).body["modules"].items()[0]["samples"].AsInteger(),
              samples);

    const Reply next = again.Post("/api/runs", RunBody(", \"seconds\": 0.3"));
    ASSERT_EQ(next.status, 201) << next.text;
    // Ids continue from those found on disk: after run 1 comes run 2. A reused id or folder would
    // mix the new run with the interrupted one.
    EXPECT_EQ(next.body["id"].AsString(), std::to_string(std::stoi(id) + 1));
    EXPECT_NE(next.body["folder"].AsString(), runFolder);
    ASSERT_TRUE(WaitForEnd(again, next.body["id"].AsString()));
    // Sent once the short run has ended; unlike the kill above, this stop must end with exit code
    // 0.
    again.tool->Signal(SIGTERM);
    ASSERT_TRUE(again.tool->Wait());
    EXPECT_EQ(again.tool->exitCode(), 0) << again.tool->Stderr();
}
