// orvane-log serve while a run starts on a module that is slow to answer: the list, the
// page's polling and the metrics answer meanwhile (they are not held behind the module's
// replies), markers and stops are refused as "still starting" rather than waiting, and
// SIGTERM in the middle of the start still ends the run cleanly.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "service_support.h"
#include "sim/sim.h"
#include "sim_modules.h"
#include "support/test_support.h"
#include "tool_process.h"
#include "tools/shared/exit_codes.h"
#include "tools/shared/json.h"

using orvane::test::Call;
using orvane::test::LoopbackAddress;
using orvane::test::MakeTempFolder;
using orvane::test::Reply;
using orvane::test::ToolProcess;
using orvane::test::WaitFor;
namespace tools = orvane::tools;

namespace {

// Every reply of the module this late: the start sends a dozen commands or more, so it
// takes seconds, far longer than a list takes to answer.
constexpr int kReplyDelayMs = 1000;

struct SlowStart {
    std::unique_ptr<orvane::sim::Module> module;
    std::unique_ptr<ToolProcess> tool;
    orvane::test::ServiceUrl url;
    std::string folder;
    std::thread poster;
    std::atomic<bool> answered{false};
    Reply started;

    SlowStart() {
        module = orvane::test::StartSimModule(LoopbackAddress(1));
        if (module) module->SetReplyDelayMs(kReplyDelayMs);
        folder = MakeTempFolder("slow-start");
        tool = std::make_unique<ToolProcess>(
            std::vector<std::string>{"serve", LoopbackAddress(0) + ":0", "--folder", folder});
        url = orvane::test::WaitForUrl(*tool, "Serving runs on ");
    }
    ~SlowStart() {
        if (poster.joinable()) poster.join();
    }
    // Asks for a run of the module in a thread of its own, as another client would.
    void PostRun() {
        poster = std::thread([this] {
            started = Call(url, "POST", "/api/runs",
                           "{\"channels\": 2, \"rate\": 1000, \"modules\": [{\"address\": \"" +
                               LoopbackAddress(1) + "\", \"name\": \"slow\"}]}");
            answered = true;
        });
    }
    // Waits until a list, answered while the POST is still unanswered, shows the run
    // connecting its module. False when every list came after the POST's answer.
    bool ListedWhileStarting() {
        bool seen = false;
        WaitFor(
            [&] {
                const Reply list = Call(url, "GET", "/api/runs");
                const bool before = !answered.load();
                if (list.status != 200 || list.body["runs"].items().empty()) return answered.load();
                const tools::Json& run = list.body["runs"].items()[0];
                if (before && run["state"].AsString() == "starting" &&
                    !run["modules"].items().empty() &&
                    run["modules"].items()[0]["state"].AsString() == "connecting") {
                    seen = true;
                }
                return seen || answered.load();
            },
            60000);
        return seen;
    }
};

}  // namespace

TEST(ServiceSlowStart, ListMarkAndStopAnswerWhileTheModuleIsSlow) {
    SlowStart service;
    ASSERT_GT(service.url.port, 0);
    service.PostRun();
    ASSERT_TRUE(service.ListedWhileStarting()) << service.tool->Stderr();

    // Neither a marker nor a stop waits for the start: both are refused, saying why.
    const Reply mark = Call(service.url, "POST", "/api/runs/1/markers", "{\"text\": \"early\"}");
    const Reply stop = Call(service.url, "POST", "/api/runs/1/stop");
    const Reply metrics = Call(service.url, "GET", "/metrics");
    if (!service.answered.load()) {
        EXPECT_EQ(mark.status, 409) << mark.text;
        EXPECT_NE(mark.body["error"].AsString().find("still starting"), std::string::npos)
            << mark.text;
        EXPECT_EQ(stop.status, 409) << stop.text;
    }
    EXPECT_EQ(metrics.status, 200) << metrics.text;

    service.poster.join();
    ASSERT_EQ(service.started.status, 201) << service.started.text;
    EXPECT_EQ(service.started.body["state"].AsString(), "running") << service.started.text;
    ASSERT_TRUE(WaitFor(
        [&] {
            const Reply run = Call(service.url, "GET", "/api/runs/1");
            return !run.body["modules"].items().empty() &&
                   run.body["modules"].items()[0]["samples"].AsInteger() > 0;
        },
        60000));
    const Reply marked = Call(service.url, "POST", "/api/runs/1/markers", "{\"text\": \"on\"}");
    EXPECT_EQ(marked.status, 201) << marked.text;
    const Reply stopped = Call(service.url, "POST", "/api/runs/1/stop");
    ASSERT_EQ(stopped.status, 200) << stopped.text;
    EXPECT_EQ(stopped.body["markers"].items().size(), 1u) << stopped.text;
    const int64_t samples = stopped.body["total"]["samples"].AsInteger();
    EXPECT_GT(samples, 0) << stopped.text;
    EXPECT_TRUE(orvane::test::HoldsStream(
        stopped.body["modules"].items()[0]["folder"].AsString(), 2, static_cast<uint64_t>(samples)));

    service.tool->Signal(SIGTERM);
    ASSERT_TRUE(service.tool->Wait());
    EXPECT_EQ(service.tool->exitCode(), 0) << service.tool->Stderr();
}

// SIGTERM while a run connects its module: the service waits for the start, ends the run
// at once (as an interruption), writes its metadata to the end and exits with 0.
TEST(ServiceSlowStart, SigtermWhileARunStartsEndsItCleanly) {
    SlowStart service;
    ASSERT_GT(service.url.port, 0);
    service.PostRun();
    ASSERT_TRUE(service.ListedWhileStarting()) << service.tool->Stderr();
    service.tool->Signal(SIGTERM);
    ASSERT_TRUE(service.tool->Wait());
    EXPECT_EQ(service.tool->exitCode(), 0) << service.tool->Stdout() << service.tool->Stderr();
    EXPECT_NE(service.tool->Stdout().find("Stopped"), std::string::npos);
    service.poster.join();

    // The run's metadata, wherever the answer to its start went: ended, with its module.
    std::string metadata;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(service.folder)) {
        if (entry.path().filename().string().rfind("orvane-lab-", 0) == 0)
            metadata = entry.path().string();
    }
    ASSERT_FALSE(metadata.empty()) << "no run metadata below " << service.folder;
    tools::Json lab;
    std::string error;
    ASSERT_TRUE(tools::Json::Parse(orvane::test::ReadFile(metadata), &lab, &error)) << error;
    EXPECT_FALSE(lab["end_time"].IsNull()) << lab.Write(2);
    ASSERT_EQ(lab["modules"].items().size(), 1u) << lab.Write(2);
    // Interrupted, whether the signal came while it was configured or once it logged.
    EXPECT_EQ(lab["modules"].items()[0]["exit_code"].AsInteger(), tools::kExitInterrupted)
        << lab.Write(2);
}
