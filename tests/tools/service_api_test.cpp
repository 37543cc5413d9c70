// orvane-log serve, as a process, driven through its HTTP API as another program drives
// it: runs started, listed, marked and stopped, a module asked for twice, bad requests
// answered with JSON errors, the token off loopback, and SIGTERM in the middle of a run.
// Every sample of every module is checked against what that module sent.
#include <gtest/gtest.h>
#include <signal.h>

#include "live_tap_reader.h"
#include "service_support.h"
#include "sim/sim.h"
#include "sim_modules.h"
#include "support/test_support.h"
#include "tool_process.h"
#include "tools/base/exit_codes.h"
#include "tools/base/json.h"
#include "tools/records/sample_files.h"

using orvane::test::Call;
using orvane::test::LoopbackAddress;
using orvane::test::MakeTempFolder;
using orvane::test::Reply;
using orvane::test::ToolProcess;
using orvane::test::WaitFor;
namespace tools = orvane::tools;

namespace {

struct Service : orvane::test::ServiceUrl {
    std::unique_ptr<ToolProcess> tool;
    std::string folder;
};

// Starts the service on `listen` with its runs below a new folder, and waits for the
// address it prints.
Service StartService(const std::string& listen, const std::vector<std::string>& extra = {}) {
    Service service;
    service.folder = MakeTempFolder("service");
    std::vector<std::string> args = {"serve", listen, "--folder", service.folder};
    args.insert(args.end(), extra.begin(), extra.end());
    service.tool = std::make_unique<ToolProcess>(args);
    static_cast<orvane::test::ServiceUrl&>(service) =
        orvane::test::WaitForUrl(*service.tool, "Serving runs on ");
    return service;
}

std::string RunBody(const std::vector<std::string>& addresses, const std::string& settings) {
    std::string modules;
    for (size_t i = 0; i < addresses.size(); ++i) {
        modules += std::string(i ? ", " : "") + "{\"address\": \"" + addresses[i] +
                   "\", \"name\": \"m" + std::to_string(i) + "\"}";
    }
    return "{" + settings + (settings.empty() ? "" : ", ") + "\"modules\": [" + modules + "]}";
}

// Waits until every module of the run has received samples.
bool WaitForSamples(const Service& service, const std::string& id) {
    return WaitFor(
        [&] {
            const Reply run = Call(service, "GET", "/api/runs/" + id);
            if (run.status != 200) return false;
            for (const tools::Json& module : run.body["modules"].items()) {
                if (module["samples"].AsInteger() <= 0) return false;
            }
            return !run.body["modules"].items().empty();
        },
        60000);
}

// Each module's files hold the first samples of its stream, as many as the summary says.
void ExpectEveryModuleWhole(const tools::Json& summary, int channels) {
    ASSERT_FALSE(summary["modules"].items().empty()) << summary.Write(2);
    for (const tools::Json& module : summary["modules"].items()) {
        const int64_t samples = module["samples"].AsInteger();
        EXPECT_GT(samples, 0) << module.Write(2);
        EXPECT_TRUE(orvane::test::HoldsStream(module["folder"].AsString(), channels,
                                              static_cast<uint64_t>(samples)));
    }
}

}  // namespace

TEST(ServiceApi, StartListMarkStopAndConflict) {
    auto first = orvane::test::StartSimModule(LoopbackAddress(1));
    auto second = orvane::test::StartSimModule(LoopbackAddress(2));
    Service service = StartService(LoopbackAddress(0) + ":0");
    ASSERT_GT(service.port, 0);

    const Reply started =
        Call(service, "POST", "/api/runs",
             RunBody({LoopbackAddress(1), LoopbackAddress(2)}, "\"channels\": 2, \"rate\": 2000"));
    ASSERT_EQ(started.status, 201) << started.text;
    const std::string id = started.body["id"].AsString();
    ASSERT_FALSE(id.empty()) << started.text;
    EXPECT_EQ(started.body["state"].AsString(), "running");

    const Reply list = Call(service, "GET", "/api/runs");
    ASSERT_EQ(list.status, 200) << list.text;
    ASSERT_EQ(list.body["runs"].items().size(), 1u) << list.text;
    EXPECT_EQ(list.body["runs"].items()[0]["id"].AsString(), id);
    ASSERT_TRUE(WaitForSamples(service, id));

    // A marker holds every module's count of its moment.
    const Reply marker =
        Call(service, "POST", "/api/runs/" + id + "/markers", "{\"text\": \"valve open\"}");
    ASSERT_EQ(marker.status, 201) << marker.text;
    EXPECT_GT(marker.body["positions"]["m0"].AsInteger(), 0) << marker.text;
    EXPECT_GT(marker.body["positions"]["m1"].AsInteger(), 0) << marker.text;
    const Reply noText = Call(service, "POST", "/api/runs/" + id + "/markers", "{\"text\": 5}");
    EXPECT_EQ(noText.status, 400) << noText.text;
    EXPECT_EQ(noText.body["field"].AsString(), "text") << noText.text;

    // A module of a running run is busy.
    const Reply busy = Call(service, "POST", "/api/runs", RunBody({LoopbackAddress(2)}, ""));
    EXPECT_EQ(busy.status, 409) << busy.text;
    EXPECT_NE(busy.body["error"].AsString().find(LoopbackAddress(2)), std::string::npos);

    // The stop answers with the summary, once the files are complete.
    const Reply stopped = Call(service, "POST", "/api/runs/" + id + "/stop");
    ASSERT_EQ(stopped.status, 200) << stopped.text;
    EXPECT_EQ(stopped.body["exit_code"].AsInteger(), 0) << stopped.text;
    EXPECT_EQ(stopped.body["markers"].items().size(), 1u);
    ExpectEveryModuleWhole(stopped.body, 2);
    for (const tools::Json& module : stopped.body["modules"].items()) {
        EXPECT_LE(marker.body["positions"][module["name"].AsString()].AsInteger(),
                  module["samples"].AsInteger());
    }

    const Reply ended = Call(service, "GET", "/api/runs/" + id);
    EXPECT_EQ(ended.body["state"].AsString(), "ended") << ended.text;
    // Each module was asked for its own count at its end: nothing lost, as the metrics say.
    for (const tools::Json& module : ended.body["modules"].items()) {
        EXPECT_GT(module["module_acquired"].AsInteger(), 0) << ended.text;
        EXPECT_EQ(module["samples_lost"].AsInteger(), 0) << ended.text;
        EXPECT_FALSE(module["samples_lost"].IsNull()) << ended.text;
    }
    const Reply metrics = Call(service, "GET", "/metrics");
    for (const char* name : {"m0", "m1"}) {
        EXPECT_NE(metrics.text.find("orvane_samples_lost_total{run=\"" + id + "\",module=\"" +
                                    name + "\"} 0\n"),
                  std::string::npos)
            << metrics.text;
    }
    EXPECT_EQ(ended.body["summary"]["total"]["samples"].AsInteger(),
              stopped.body["total"]["samples"].AsInteger());
    // Once the run is over its modules are free again, and a marker has nothing to mark.
    EXPECT_EQ(Call(service, "POST", "/api/runs/" + id + "/markers", "{\"text\": \"late\"}").status,
              409);
    const Reply again = Call(service, "POST", "/api/runs",
                             RunBody({LoopbackAddress(2)}, "\"scans\": 500, \"channels\": 4"));
    ASSERT_EQ(again.status, 201) << again.text;
    // This one ends by itself at its target; a stop then answers with its summary.
    EXPECT_TRUE(WaitFor(
        [&] {
            return Call(service, "GET", "/api/runs/" + again.body["id"].AsString())
                       .body["state"]
                       .AsString() == "ended";
        },
        60000));
    const Reply second_stop =
        Call(service, "POST", "/api/runs/" + again.body["id"].AsString() + "/stop", "{}");
    EXPECT_EQ(second_stop.status, 200) << second_stop.text;
    ExpectEveryModuleWhole(second_stop.body, 4);
    EXPECT_EQ(second_stop.body["total"]["samples"].AsInteger(), 2000);

    service.tool->Signal(SIGTERM);
    ASSERT_TRUE(service.tool->Wait());
    EXPECT_EQ(service.tool->exitCode(), 0) << service.tool->Stderr();
}

// Each module of a run streams its own live samples, exact, while the run goes on; a module
// or a run that is not there is refused.
TEST(ServiceApi, EachModuleOfARunStreamsItsLiveSamples) {
    auto first = orvane::test::StartSimModule(LoopbackAddress(1));
    auto second = orvane::test::StartSimModule(LoopbackAddress(2));
    Service service = StartService(LoopbackAddress(0) + ":0");
    ASSERT_GT(service.port, 0);
    const Reply started =
        Call(service, "POST", "/api/runs",
             RunBody({LoopbackAddress(1), LoopbackAddress(2)}, "\"channels\": 3, \"rate\": 2000"));
    ASSERT_EQ(started.status, 201) << started.text;
    const std::string id = started.body["id"].AsString();
    ASSERT_TRUE(WaitForSamples(service, id));

    // Longer than what is read: the last frame may go past it.
    const std::string stream = orvane::sim::ExpectedStream(3, 3 * 60000);
    for (const std::string module : {"m0", "m1"}) {
        orvane::test::TapReader reader(service.host, service.port,
                                       "/api/runs/" + id + "/tap?module=" + module + "&from=oldest",
                                       service.token);
        ASSERT_EQ(reader.status(), 200) << module;
        uint64_t next = 0;
        orvane::test::TapFrame frame;
        while (next < 3 * 3000 && reader.Next(&frame)) {
            ASSERT_EQ(frame.first, next) << module;
            ASSERT_EQ(frame.skipped, 0u) << module;
            ASSERT_EQ(frame.channels, 3u);
            ASSERT_EQ(stream.compare(2 * frame.first, frame.samples.size(), frame.samples), 0)
                << module << " at " << frame.first;
            next += frame.count;
        }
        EXPECT_GE(next, 3u * 3000) << module;
    }
    const Reply noModule = Call(service, "GET", "/api/runs/" + id + "/tap?module=m9");
    EXPECT_EQ(noModule.status, 404) << noModule.text;
    const Reply noRun = Call(service, "GET", "/api/runs/999/tap");
    EXPECT_EQ(noRun.status, 404) << noRun.text;
    const Reply badFrom = Call(service, "GET", "/api/runs/" + id + "/tap?from=soon");
    EXPECT_EQ(badFrom.status, 400) << badFrom.text;

    const Reply stopped = Call(service, "POST", "/api/runs/" + id + "/stop");
    ASSERT_EQ(stopped.status, 200) << stopped.text;
    ExpectEveryModuleWhole(stopped.body, 3);
}

// A body whose text is not valid Unicode (invalid UTF-8, a lone surrogate escape) is not
// JSON: it is refused with 400 naming the member, and the run goes on and takes the next
// marker.
TEST(ServiceApi, BodiesWithInvalidTextAreRefusedAndTheRunGoesOn) {
    auto module = orvane::test::StartSimModule(LoopbackAddress(1));
    Service service = StartService(LoopbackAddress(0) + ":0");
    ASSERT_GT(service.port, 0);
    const std::string address = "\"address\": \"" + LoopbackAddress(1) + "\"";
    const Reply badStart = Call(service, "POST", "/api/runs",
                                "{\"modules\": [{" + address + ", \"name\": \"m\xff\"}]}");
    EXPECT_EQ(badStart.status, 400) << badStart.text;
    EXPECT_EQ(badStart.body["field"].AsString(), "modules[0].name") << badStart.text;
    EXPECT_TRUE(Call(service, "GET", "/api/runs").body["runs"].items().empty());

    const Reply started =
        Call(service, "POST", "/api/runs", RunBody({LoopbackAddress(1)}, "\"channels\": 2"));
    ASSERT_EQ(started.status, 201) << started.text;
    const std::string id = started.body["id"].AsString();
    ASSERT_TRUE(WaitForSamples(service, id));
    const struct {
        const char* what;
        std::string body;
    } refused[] = {
        {"lone high surrogate escape", R"({"text": "a\ud800"})"},
        {"lone low surrogate escape", R"({"text": "\udc00b"})"},
        {"reversed surrogate pair", R"({"text": "\ude00\ud83d"})"},
        {"invalid bytes", "{\"text\": \"\xff\xfe\"}"},
        {"encoded surrogate", "{\"text\": \"\xed\xa0\x80\"}"},
        {"overlong encoding", "{\"text\": \"\xc0\xaf\"}"},
        {"cut-off character", "{\"text\": \"\xf0\x9f\x98\"}"},
    };
    for (const auto& c : refused) {
        const Reply reply = Call(service, "POST", "/api/runs/" + id + "/markers", c.body);
        EXPECT_EQ(reply.status, 400) << c.what << ": " << reply.text;
        EXPECT_EQ(reply.body["field"].AsString(), "text") << c.what << ": " << reply.text;
        EXPECT_NE(reply.body["error"].AsString().find("at character"), std::string::npos)
            << c.what << ": " << reply.text;
    }
    // A surrogate pair is one character, and a marker like any other.
    const Reply marker =
        Call(service, "POST", "/api/runs/" + id + "/markers", R"({"text": "smile \ud83d\ude00"})");
    ASSERT_EQ(marker.status, 201) << marker.text;
    EXPECT_EQ(marker.body["text"].AsString(), "smile \xf0\x9f\x98\x80");

    const Reply stopped = Call(service, "POST", "/api/runs/" + id + "/stop");
    ASSERT_EQ(stopped.status, 200) << stopped.text;
    EXPECT_EQ(stopped.body["exit_code"].AsInteger(), 0) << stopped.text;
    ASSERT_EQ(stopped.body["markers"].items().size(), 1u) << stopped.text;
    ExpectEveryModuleWhole(stopped.body, 2);
    service.tool->Signal(SIGTERM);
    ASSERT_TRUE(service.tool->Wait());
    EXPECT_EQ(service.tool->exitCode(), 0) << service.tool->Stderr();
}

TEST(ServiceApi, BadRequestsAnswerJsonErrors) {
    Service service = StartService(LoopbackAddress(0) + ":0");
    ASSERT_GT(service.port, 0);
    const std::string a = "{\"address\": \"" + LoopbackAddress(1) + "\"";
    const struct {
        const char* what;
        std::string method, path, body, type;
        std::vector<orvane::test::HttpHeader> headers;
        int status;
        std::string field;
    } cases[] = {
        // A text cut short names the member it ends in.
        {"not JSON",
         "POST",
         "/api/runs",
         "{\"modules\": [",
         "application/json",
         {},
         400,
         "modules[0]"},
        {"not an object", "POST", "/api/runs", "[1]", "application/json", {}, 400, ""},
        {"no modules", "POST", "/api/runs", "{}", "application/json", {}, 400, "modules"},
        {"bad rate",
         "POST",
         "/api/runs",
         "{\"modules\": [" + a + ", \"rate\": 0}]}",
         "application/json",
         {},
         400,
         "modules[0].rate"},
        {"unknown setting",
         "POST",
         "/api/runs",
         "{\"sconds\": 3, \"modules\": [" + a + "}]}",
         "application/json",
         {},
         400,
         "sconds"},
        {"folder above",
         "POST",
         "/api/runs",
         "{\"folder\": \"../up\", \"modules\": [" + a + "}]}",
         "application/json",
         {},
         400,
         "folder"},
        {"absolute folder",
         "POST",
         "/api/runs",
         "{\"folder\": \"/tmp\", \"modules\": [" + a + "}]}",
         "application/json",
         {},
         400,
         "folder"},
        {"form body",
         "POST",
         "/api/runs",
         "modules=1",
         "application/x-www-form-urlencoded",
         {},
         415,
         ""},
        {"other origin",
         "POST",
         "/api/runs",
         "{}",
         "application/json",
         {{"Origin", "http://example.com"}},
         403,
         ""},
        {"no such run", "GET", "/api/runs/99", "", "", {}, 404, ""},
        {"stop no such run", "POST", "/api/runs/99/stop", "{}", "application/json", {}, 404, ""},
        {"mark no such run",
         "POST",
         "/api/runs/99/markers",
         "{\"text\": \"x\"}",
         "application/json",
         {},
         404,
         ""},
        {"no such resource", "GET", "/api/nothing", "", "", {}, 404, ""},
    };
    for (const auto& c : cases) {
        const Reply reply = Call(service, c.method, c.path, c.body, c.headers, c.type);
        EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.text;
        EXPECT_FALSE(reply.body["error"].AsString().empty()) << c.what << ": " << reply.text;
        EXPECT_EQ(reply.body["field"].AsString(), c.field) << c.what << ": " << reply.text;
    }
    // None of them started a run, nor made a folder.
    EXPECT_TRUE(Call(service, "GET", "/api/runs").body["runs"].items().empty());
    EXPECT_TRUE(orvane::test::ListFiles(service.folder).empty());
    // A request that names another host is refused on loopback without a token.
    EXPECT_EQ(Call(service, "GET", "/api/runs", "", {{"Host", "attacker.example"}}).status, 403);
}

// Beyond loopback, as on it, the service keeps a token unless given one, and asks every
// request for it.
TEST(ServiceApi, TokenOffLoopback) {
    Service service = StartService("0.0.0.0:0");
    ASSERT_GT(service.port, 0);
    ASSERT_EQ(service.token.size(), 32u) << service.tool->Stdout();
    service.host = "127.0.0.1";
    orvane::test::ServiceUrl bare = service;
    bare.token.clear();
    const Reply none = Call(bare, "GET", "/api/runs");
    EXPECT_EQ(none.status, 401) << none.text;
    const Reply wrong = Call(service, "GET", "/api/runs", "",
                             {{"Authorization", "Bearer " + std::string(32, 'a')}});
    EXPECT_EQ(wrong.status, 401) << wrong.text;
    const Reply right =
        Call(service, "GET", "/api/runs", "", {{"Authorization", "Bearer " + service.token}});
    EXPECT_EQ(right.status, 200) << right.text;
    const Reply post = Call(bare, "POST", "/api/runs", "{}");
    EXPECT_EQ(post.status, 401) << post.text;

    orvane::test::ToolResult shortToken =
        orvane::test::RunTool({"serve", "0.0.0.0:0", "--token", "short"});
    EXPECT_EQ(shortToken.exitCode, tools::kExitBadArguments) << shortToken.err;
    EXPECT_NE(shortToken.err.find("--token"), std::string::npos) << shortToken.err;
}

// SIGTERM, as a service manager stops it, ends every run as a stop does: the files
// complete, the metadata ended, the service gone with code 0.
TEST(ServiceSignal, SigtermEndsEveryRunCleanly) {
    Service service = StartService(LoopbackAddress(0) + ":0",
                                   {"--modules", "2", "--embedded-address", LoopbackAddress(1)});
    ASSERT_GT(service.port, 0);
    const Reply started = Call(service, "POST", "/api/runs",
                               RunBody({LoopbackAddress(1), LoopbackAddress(2)},
                                       "\"channels\": 3, \"rate\": 3000, \"file_minutes\": 0"));
    ASSERT_EQ(started.status, 201) << started.text;
    const std::string id = started.body["id"].AsString();
    ASSERT_TRUE(WaitForSamples(service, id));
    service.tool->Signal(SIGTERM);
    ASSERT_TRUE(service.tool->Wait());
    EXPECT_EQ(service.tool->exitCode(), 0) << service.tool->Stdout() << service.tool->Stderr();
    EXPECT_NE(service.tool->Stdout().find("Stopped"), std::string::npos);

    const std::string folder = started.body["folder"].AsString();
    tools::Json lab;
    std::string error;
    ASSERT_TRUE(tools::Json::Parse(orvane::test::ReadFile(started.body["metadata"].AsString()),
                                   &lab, &error))
        << error;
    EXPECT_FALSE(lab["end_time"].IsNull()) << lab.Write(2);
    ASSERT_EQ(lab["modules"].items().size(), 2u);
    for (const tools::Json& module : lab["modules"].items()) {
        // SIGTERM is an interruption, whatever ended it: the code says so, the files are whole.
        EXPECT_EQ(module["exit_code"].AsInteger(), tools::kExitInterrupted) << module.Write(2);
        const tools::Json& run = module["run"];
        EXPECT_EQ(run["end_reason"].AsString(), "interrupted");
        EXPECT_FALSE(run["end_time"].IsNull());
        const int64_t samples = run["samples"].AsInteger();
        EXPECT_GT(samples, 0);
        EXPECT_EQ(samples % 3, 0) << "the files end on a whole scan";
        EXPECT_TRUE(orvane::test::HoldsStream(folder + "/" + module["folder"].AsString(), 3,
                                              static_cast<uint64_t>(samples)));
    }
}

// run --serve with several modules: the same page and API over the one run, which it
// lists, marks and stops but does not add to; the stop ends the run as Ctrl-C does.
TEST(ServiceApi, RunOfSeveralModulesServesItsOwnView) {
    const std::string folder = MakeTempFolder("run-view");
    ToolProcess tool({"run", "--modules", "2", "--embedded-address", LoopbackAddress(1), "--serve",
                      LoopbackAddress(0) + ":0", "--channels", "2", "--folder", folder, "--seconds",
                      "600"});
    Service view;
    static_cast<orvane::test::ServiceUrl&>(view) =
        orvane::test::WaitForUrl(tool, "Live view: ", nullptr, true);
    ASSERT_GT(view.port, 0);
    ASSERT_TRUE(WaitForSamples(view, "1"));
    const Reply list = Call(view, "GET", "/api/runs");
    EXPECT_FALSE(list.body["starts_runs"].AsBool(true)) << list.text;
    ASSERT_EQ(list.body["runs"].items().size(), 1u) << list.text;
    EXPECT_EQ(list.body["runs"].items()[0]["modules"].items().size(), 2u) << list.text;
    EXPECT_EQ(Call(view, "POST", "/api/runs", RunBody({LoopbackAddress(3)}, "")).status, 405);
    // /metrics has every module, by name.
    const Reply metrics = Call(view, "GET", "/metrics");
    ASSERT_EQ(metrics.status, 200);
    for (int i = 1; i <= 2; ++i) {
        EXPECT_NE(metrics.text.find("orvane_samples_total{run=\"1\",module=\"" +
                                    tools::FileTagForAddress(LoopbackAddress(i)) + "\""),
                  std::string::npos)
            << metrics.text;
    }
    EXPECT_EQ(Call(view, "POST", "/api/runs/1/markers", "{\"text\": \"from the page\"}").status,
              201);
    const Reply stopped = Call(view, "POST", "/api/runs/1/stop");
    ASSERT_EQ(stopped.status, 200) << stopped.text;
    ExpectEveryModuleWhole(stopped.body, 2);
    ASSERT_TRUE(tool.Wait());
    EXPECT_EQ(tool.exitCode(), 0) << tool.Stdout() << tool.Stderr();
    EXPECT_NE(tool.Stdout().find("Markers: 1"), std::string::npos) << tool.Stdout();
}

// A run whose module cannot be reached fails with the module's own reason, as a text that
// ends no line: a page or a program shows it as it is.
TEST(ServiceApi, AFailedModuleSaysWhyWithoutALineFeed) {
    Service service = StartService(LoopbackAddress(0) + ":0");
    ASSERT_GT(service.port, 0);
    // Nothing listens there.
    const Reply failed =
        Call(service, "POST", "/api/runs", RunBody({LoopbackAddress(3)}, "\"connect_timeout\": 2"));
    ASSERT_EQ(failed.status, 502) << failed.text;
    const std::vector<tools::Json> modules = failed.body["run"]["modules"].items();
    ASSERT_EQ(modules.size(), 1u) << failed.text;
    const std::string why = modules[0]["error"].AsString();
    EXPECT_NE(why.find(LoopbackAddress(3)), std::string::npos) << failed.text;
    ASSERT_FALSE(why.empty());
    EXPECT_NE(why.back(), '\n') << failed.text;
    const Reply listed = Call(service, "GET", "/api/runs/" + failed.body["id"].AsString());
    ASSERT_EQ(listed.status, 200) << listed.text;
    EXPECT_EQ(listed.body["modules"].items()[0]["error"].AsString(), why);
    EXPECT_NE(failed.body["error"].AsString().back(), '\n');
}

// What the page begins with: the service's defaults and its own simulated modules; and
// each module's traces as SVG, with a bad query or an unknown module answered in JSON.
TEST(ServiceApi, DefaultsAndEachModulesTraces) {
    Service service = StartService(LoopbackAddress(0) + ":0",
                                   {"--modules", "2", "--embedded-address", LoopbackAddress(4)});
    ASSERT_GT(service.port, 0);
    const Reply defaults = Call(service, "GET", "/api/defaults");
    ASSERT_EQ(defaults.status, 200) << defaults.text;
    EXPECT_EQ(defaults.body["settings"]["channels"].AsInteger(), 8) << defaults.text;
    EXPECT_EQ(defaults.body["settings"]["file_minutes"].AsInteger(), 60) << defaults.text;
    const std::vector<tools::Json> modules = defaults.body["modules"].items();
    ASSERT_EQ(modules.size(), 2u) << defaults.text;
    EXPECT_EQ(modules[0]["address"].AsString(), LoopbackAddress(4));
    EXPECT_EQ(modules[1]["address"].AsString(), LoopbackAddress(5));

    const Reply started = Call(service, "POST", "/api/runs",
                               RunBody({LoopbackAddress(4)}, "\"channels\": 3, \"rate\": 2000"));
    ASSERT_EQ(started.status, 201) << started.text;
    const std::string id = started.body["id"].AsString();
    ASSERT_TRUE(WaitForSamples(service, id));
    const std::string traces = "/api/runs/" + id + "/traces.svg?module=m0";
    ASSERT_TRUE(WaitFor(
        [&] {
            const Reply svg = Call(service, "GET", traces + "&channels=2,0&seconds=2&width=400");
            return svg.status == 200 && svg.text.find("<path") != std::string::npos;
        },
        30000));
    const Reply svg = Call(service, "GET", traces + "&channels=2,0&seconds=2&width=400");
    EXPECT_NE(svg.text.find(">ch0 (code)<"), std::string::npos) << svg.text.substr(0, 1000);
    EXPECT_NE(svg.text.find(">ch2 (code)<"), std::string::npos);
    EXPECT_EQ(svg.text.find(">ch1 (code)<"), std::string::npos);
    EXPECT_NE(svg.text.find("width=\"500\""), std::string::npos);  // 400 and its margins

    struct Refused {
        std::string query;
        int status;
    };
    const Refused refused[] = {
        {"?module=m0&channels=3", 400},
        {"?module=m0&seconds=0", 400},
        {"?module=m0&width=50", 400},
        {"?module=nobody", 404},
    };
    for (const Refused& c : refused) {
        const Reply bad = Call(service, "GET", "/api/runs/" + id + "/traces.svg" + c.query);
        EXPECT_EQ(bad.status, c.status) << c.query << bad.text;
        EXPECT_FALSE(bad.body["error"].AsString().empty()) << c.query << bad.text;
    }
    EXPECT_EQ(Call(service, "POST", "/api/runs/" + id + "/stop").status, 200);
}
