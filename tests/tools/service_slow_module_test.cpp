// orvane-log serve while runs start and stop on modules that are slow to answer: the list,
// the page's polling and the metrics answer meanwhile (they are not held behind the
// modules' replies, nor behind the server's threads), a start's or stop's answer arrives
// however long it took, markers and stops are refused as "still starting" rather than
// waiting, and SIGTERM in the middle of a start still ends the run cleanly.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <set>
#include <thread>

#include "service_support.h"
#include "sim/sim.h"
#include "sim_modules.h"
#include "support/test_support.h"
#include "tool_process.h"
#include "tools/base/exit_codes.h"
#include "tools/base/json.h"

using orvane::test::Call;
using orvane::test::LoopbackAddress;
using orvane::test::MakeTempFolder;
using orvane::test::Reply;
using orvane::test::ToolProcess;
using orvane::test::WaitFor;
namespace tools = orvane::tools;

namespace {

// Every reply of the modules this late, well within the library's wait for a reply: a
// module's start takes a dozen replies or more, so a start of two modules takes longer
// than the server gives a client to send its request.
constexpr int kReplyDelayMs = 500;

// A request for a run, sent from a thread of its own as another client would send it.
struct Post {
    std::thread thread;
    std::atomic<bool> answered{false};
    Reply reply;
};

struct SlowService {
    std::vector<std::unique_ptr<orvane::sim::Module>> modules;
    std::unique_ptr<ToolProcess> tool;
    orvane::test::ServiceUrl url;
    std::string folder;
    std::vector<std::unique_ptr<Post>> posts;

    // Slow modules on the test's addresses 1 to `count` (at most 3), the service on 0.
    explicit SlowService(int count) {
        for (int i = 1; i <= count; ++i) {
            modules.push_back(orvane::test::StartSimModule(LoopbackAddress(i)));
            if (modules.back()) modules.back()->SetReplyDelayMs(kReplyDelayMs);
        }
        folder = MakeTempFolder("slow-start");
        tool = std::make_unique<ToolProcess>(
            std::vector<std::string>{"serve", LoopbackAddress(0) + ":0", "--folder", folder});
        url = orvane::test::WaitForUrl(*tool, "Serving runs on ");
    }
    ~SlowService() {
        for (auto& post : posts) {
            if (post->thread.joinable()) post->thread.join();
        }
    }
    // Asks for a run of the modules `first` to `last`.
    Post& PostRun(int first, int last) {
        std::string list;
        for (int i = first; i <= last; ++i) {
            list += std::string(i > first ? ", " : "") + "{\"address\": \"" + LoopbackAddress(i) +
                    "\", \"name\": \"slow" + std::to_string(i) + "\"}";
        }
        const std::string body = "{\"channels\": 2, \"rate\": 1000, \"modules\": [" + list + "]}";
        posts.push_back(std::make_unique<Post>());
        Post* post = posts.back().get();
        post->thread = std::thread([this, post, body] {
            post->reply = Call(url, "POST", "/api/runs", body);
            post->answered = true;
        });
        return *post;
    }
    // Waits until every module of the run has received samples.
    bool EveryModuleReceives(const std::string& id) {
        return WaitFor(
            [&] {
                const Reply run = Call(url, "GET", "/api/runs/" + id);
                for (const tools::Json& module : run.body["modules"].items()) {
                    if (module["samples"].AsInteger() <= 0) return false;
                }
                return !run.body["modules"].items().empty();
            },
            60000);
    }
    // Ends the service as a service manager does: it exits with 0.
    void Terminate() {
        tool->Signal(SIGTERM);
        ASSERT_TRUE(tool->Wait());
        EXPECT_EQ(tool->exitCode(), 0) << tool->Stderr();
    }
    bool AnyAnswered() const {
        for (const auto& post : posts) {
            if (post->answered.load()) return true;
        }
        return false;
    }
    // Waits until a list, answered while no start has its answer yet, shows `runs` runs,
    // each starting with its first module connecting. False when every such list came
    // after an answer.
    bool ListedWhileStarting(size_t runs) {
        bool seen = false;
        WaitFor(
            [&] {
                const Reply list = Call(url, "GET", "/api/runs");
                const bool before = !AnyAnswered();
                if (list.status != 200 || list.body["runs"].items().size() != runs) {
                    return AnyAnswered();
                }
                bool starting = before;
                for (const tools::Json& run : list.body["runs"].items()) {
                    starting = starting && run["state"].AsString() == "starting" &&
                               !run["modules"].items().empty() &&
                               run["modules"].items()[0]["state"].AsString() == "connecting";
                }
                seen = starting;
                return seen || AnyAnswered();
            },
            60000);
        return seen;
    }
};

// Each module of a stop's summary has its samples, and its files hold the module's stream.
void ExpectEveryModuleWhole(const Reply& summary) {
    ASSERT_FALSE(summary.body["modules"].items().empty()) << summary.text;
    for (const tools::Json& module : summary.body["modules"].items()) {
        const int64_t samples = module["samples"].AsInteger();
        EXPECT_GT(samples, 0) << summary.text;
        EXPECT_TRUE(orvane::test::HoldsStream(module["folder"].AsString(), 2,
                                              static_cast<uint64_t>(samples)));
    }
}

}  // namespace

TEST(ServiceSlowModule, ListMarkAndStopAnswerWhileTheModulesAreSlow) {
    SlowService service(2);
    ASSERT_GT(service.url.port, 0);
    Post& post = service.PostRun(1, 2);
    ASSERT_TRUE(service.ListedWhileStarting(1)) << service.tool->Stderr();

    // Neither a marker nor a stop waits for the start: both are refused, saying why.
    const Reply mark = Call(service.url, "POST", "/api/runs/1/markers", "{\"text\": \"early\"}");
    const Reply stop = Call(service.url, "POST", "/api/runs/1/stop");
    const Reply metrics = Call(service.url, "GET", "/metrics");
    if (!post.answered.load()) {
        EXPECT_EQ(mark.status, 409) << mark.text;
        EXPECT_NE(mark.body["error"].AsString().find("still starting"), std::string::npos)
            << mark.text;
        EXPECT_EQ(stop.status, 409) << stop.text;
    }
    EXPECT_EQ(metrics.status, 200) << metrics.text;

    // The start's answer comes, however long the modules took.
    post.thread.join();
    ASSERT_EQ(post.reply.status, 201) << post.reply.text;
    EXPECT_EQ(post.reply.body["state"].AsString(), "running") << post.reply.text;
    ASSERT_TRUE(service.EveryModuleReceives("1"));
    const Reply marked = Call(service.url, "POST", "/api/runs/1/markers", "{\"text\": \"on\"}");
    EXPECT_EQ(marked.status, 201) << marked.text;
    const Reply stopped = Call(service.url, "POST", "/api/runs/1/stop");
    ASSERT_EQ(stopped.status, 200) << stopped.text;
    EXPECT_EQ(stopped.body["markers"].items().size(), 1u) << stopped.text;
    ExpectEveryModuleWhole(stopped);
    service.Terminate();
}

// Three starts at once, more than the server has threads: the list and the metrics still
// answer while all three wait on their modules, and each start gets its own answer.
TEST(ServiceSlowModule, SeveralSlowStartsLeaveTheServerAnswering) {
    SlowService service(3);
    ASSERT_GT(service.url.port, 0);
    for (int i = 1; i <= 3; ++i) service.PostRun(i, i);
    ASSERT_TRUE(service.ListedWhileStarting(3)) << service.tool->Stderr();
    const Reply metrics = Call(service.url, "GET", "/metrics");
    EXPECT_EQ(metrics.status, 200) << metrics.text;
    EXPECT_NE(metrics.text.find("orvane_service_runs"), std::string::npos) << metrics.text;

    std::set<std::string> ids;
    for (auto& post : service.posts) {
        post->thread.join();
        EXPECT_EQ(post->reply.status, 201) << post->reply.text;
        ids.insert(post->reply.body["id"].AsString());
    }
    EXPECT_EQ(ids, (std::set<std::string>{"1", "2", "3"}));
    service.Terminate();
}

// A stop of a run whose modules are slow: the list answers while the stop waits on them,
// and a marker set meanwhile counts every module, the ending ones at their last count.
TEST(ServiceSlowModule, ListAndMarkAnswerWhileTheModulesStop) {
    SlowService service(2);
    ASSERT_GT(service.url.port, 0);
    Post& post = service.PostRun(1, 2);
    post.thread.join();
    ASSERT_EQ(post.reply.status, 201) << post.reply.text;
    ASSERT_TRUE(service.EveryModuleReceives("1"));

    std::atomic<bool> stopped{false};
    Reply summary;
    std::thread stopper([&] {
        summary = Call(service.url, "POST", "/api/runs/1/stop");
        stopped = true;
    });
    // A list that shows a module stopping, and a marker, both answered before the stop's.
    bool listed = false, marked = false;
    WaitFor(
        [&] {
            const Reply list = Call(service.url, "GET", "/api/runs");
            const Reply marker = marked ? Reply()
                                        : Call(service.url, "POST", "/api/runs/1/markers",
                                               "{\"text\": \"while stopping\"}");
            if (stopped.load()) return true;
            if (list.status == 200) {
                for (const tools::Json& module : list.body["runs"].items()[0]["modules"].items())
                    listed = listed || module["state"].AsString() == "stopping";
            }
            if (marker.status == 201) {
                marked = true;
                EXPECT_GT(marker.body["positions"]["slow1"].AsInteger(), 0) << marker.text;
                EXPECT_GT(marker.body["positions"]["slow2"].AsInteger(), 0) << marker.text;
            }
            return listed && marked;
        },
        60000);
    EXPECT_TRUE(listed) << "no list answered while the modules stopped";
    EXPECT_TRUE(marked) << "no marker set while the modules stopped";
    stopper.join();
    ASSERT_EQ(summary.status, 200) << summary.text;
    EXPECT_EQ(summary.body["markers"].items().size(), marked ? 1u : 0u) << summary.text;
    ExpectEveryModuleWhole(summary);
    service.Terminate();
}

// SIGTERM while a run connects its module: the service waits for the start, ends the run
// at once (as an interruption), writes its metadata to the end and exits with 0.
TEST(ServiceSlowModule, SigtermWhileARunStartsEndsItCleanly) {
    SlowService service(1);
    ASSERT_GT(service.url.port, 0);
    Post& post = service.PostRun(1, 1);
    ASSERT_TRUE(service.ListedWhileStarting(1)) << service.tool->Stderr();
    service.tool->Signal(SIGTERM);
    ASSERT_TRUE(service.tool->Wait());
    EXPECT_EQ(service.tool->exitCode(), 0) << service.tool->Stdout() << service.tool->Stderr();
    EXPECT_NE(service.tool->Stdout().find("Stopped"), std::string::npos);
    post.thread.join();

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
