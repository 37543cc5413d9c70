// orvane-log serve --broker as a process, with a real mosquitto on loopback where the
// machine has one: the retained state and its last will, the runs' events, the commands
// (start, marker, stop) answered as the HTTP API answers them, TLS with a CA the test
// makes, and a broker that is paused, killed and started again in the middle of a run
// without a sample lost. Without a broker at all the service logs as it always does.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <set>
#include <thread>

#include "fleet_support.h"
#include "live_view_support.h"
#include "service_support.h"
#include "sim_modules.h"
#include "support/listener.h"
#include "support/test_support.h"
#include "tool_process.h"
#include "tools/base/exit_codes.h"
#include "tools/base/json.h"
#include "tools/fleet/file_digest.h"
#include "tools/fleet/module_preview.h"
#include "tools/records/sample_files.h"
#include "tools/views/sample_tail.h"

using orvane::test::Broker;
using orvane::test::BrokerWatcher;
using orvane::test::Call;
using orvane::test::LoopbackAddress;
using orvane::test::MakeTempFolder;
using orvane::test::ToolProcess;
using orvane::test::WaitFor;
namespace tools = orvane::tools;

namespace {

const std::string kToken = "fleet-test-token-0123456789";
const std::string kRoot = "orvane/v1/lab/h1";

using Service = orvane::test::FleetService;

// The service on this test's first address, its simulated module on the second, joined to
// the broker at `url` as host h1.
Service StartService(const std::string& url, const std::vector<std::string>& extra = {}) {
    return orvane::test::StartFleetService(url, LoopbackAddress(0) + ":0", LoopbackAddress(1), "h1",
                                           kToken, extra);
}

std::string RunBody(const std::string& settings) {
    return "{" + settings + ", \"modules\": [{\"address\": \"" + LoopbackAddress(1) +
           "\", \"name\": \"m0\"}]}";
}

std::vector<orvane::test::HttpHeader> Bearer() {
    return {{"Authorization", "Bearer " + kToken}};
}

// The run's summary once it ended by itself (null when it did not within the bound).
tools::Json WaitForEnd(const Service& service, const std::string& id, int timeoutMs) {
    tools::Json summary;
    WaitFor(
        [&] {
            const orvane::test::Reply run = Call(service, "GET", "/api/runs/" + id, "", Bearer());
            if (run.body["state"].AsString() != "ended") return false;
            summary = run.body["summary"];
            return true;
        },
        timeoutMs);
    return summary;
}

void ExpectWhole(const tools::Json& summary, int channels, int64_t samples) {
    ASSERT_EQ(summary["modules"].items().size(), 1u) << summary.Write(2);
    const tools::Json& module = summary["modules"].items()[0];
    EXPECT_EQ(module["samples"].AsInteger(), samples) << summary.Write(2);
    EXPECT_EQ(module["samples_lost"].AsInteger(-1), 0) << summary.Write(2);
    EXPECT_TRUE(orvane::test::HoldsStream(module["folder"].AsString(), channels,
                                          static_cast<uint64_t>(samples)));
}

// Every file event names a file whose size and digest are the file's own.
void ExpectFilesTrue(const std::vector<tools::Json>& files) {
    EXPECT_FALSE(files.empty());
    for (const tools::Json& file : files) {
        std::string digest, error;
        ASSERT_TRUE(tools::fleet::Sha256OfFile(file["path"].AsString(), &digest, &error)) << error;
        EXPECT_EQ(file["sha256"].AsString(), digest) << file.Write();
        EXPECT_EQ(file["samples"].AsInteger() * 2, file["bytes"].AsInteger()) << file.Write();
    }
}

// The previews came about twice a second, each after the one before, and each says the
// least and greatest code of its scans as the module's files hold them.
void ExpectPreviewsTrue(const std::vector<tools::Json>& previews, const std::string& folder,
                        int channels) {
    ASSERT_GE(previews.size(), 3u) << "a run of more than 2.5 s";
    const std::vector<tools::SampleFile> files = tools::FindSampleFiles(folder);
    uint64_t next = 0;
    for (const tools::Json& preview : previews) {
        const auto first = static_cast<uint64_t>(preview["first_scan"].AsInteger());
        const auto scans = static_cast<uint64_t>(preview["scans"].AsInteger());
        ASSERT_GT(scans, 0u) << preview.Write();
        if (next > 0) EXPECT_EQ(first, next) << preview.Write();
        next = first + scans;
        const uint64_t scanBytes = 2 * static_cast<uint64_t>(channels);
        std::vector<char> bytes(static_cast<size_t>(scans * scanBytes));
        ASSERT_TRUE(
            tools::live::ReadStreamBytes(files, first * scanBytes, next * scanBytes, bytes.data()));
        std::vector<int16_t> samples(bytes.size() / 2);
        tools::live::DecodeSamples(bytes.data(), samples.size(), samples.data());
        const tools::Json expected = tools::fleet::MinMaxOfScans(samples, channels);
        EXPECT_EQ(preview["min"].Write(), expected["min"].Write()) << preview.Write();
        EXPECT_EQ(preview["max"].Write(), expected["max"].Write()) << preview.Write();
    }
}

#define NEED_MOSQUITTO()                          \
    if (orvane::test::MosquittoProgram().empty()) \
    GTEST_SKIP() << "no mosquitto (scripts/setup.sh test installs it)"

}  // namespace

TEST(FleetService, RefusesBrokerSettingsThatCannotWork) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const std::string listen = LoopbackAddress(0) + ":0";
    const std::string folder = MakeTempFolder("refused");
    const Case cases[] = {
        {{"--broker", "mqtt://192.0.2.1", "--no-token"},
         "--no-token with --broker takes a broker on loopback"},
        {{"--broker", "tcp://127.0.0.1", "--token", kToken}, "not an MQTT URL"},
        {{"--broker", "mqtt://u:p@127.0.0.1", "--token", kToken}, "no user in the URL"},
        {{"--broker", "mqtt://127.0.0.1", "--token", kToken, "--broker-user", "u",
          "--broker-password-file", folder + "/none"},
         "cannot read"},
        {{"--broker", "mqtt://127.0.0.1", "--token", kToken, "--broker-password-file",
          folder + "/none"},
         "needs --broker-user"},
        {{"--broker", "mqtt://127.0.0.1", "--token", kToken, "--site", "a/b"}, "--site a/b"},
        {{"--broker", "mqtt://127.0.0.1", "--token", kToken, "--host-name", "+"}, "--host-name +"},
        {{"--broker", "mqtt://127.0.0.1", "--token", kToken, "--broker-ca", folder + "/ca"},
         "for mqtts://"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"serve", listen, "--folder", folder};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const orvane::test::ToolResult result = orvane::test::RunTool(args, 30000);
        EXPECT_EQ(result.exitCode, tools::kExitBadArguments) << c.says << "\n" << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    }
}

// The commands take the token as the HTTP API does: by default the token file's (made by
// the service), none with --no-token; a wrong or missing one is refused, not carried out.
TEST(FleetService, CommandsTakeTheServicesToken) {
    NEED_MOSQUITTO();
    Broker broker(LoopbackAddress(2));
    ASSERT_TRUE(broker.Start()) << broker.Log();
    BrokerWatcher watcher(broker.Url(), kRoot + "/#");
    ASSERT_TRUE(watcher.Connected()) << broker.Log();
    struct Case {
        std::vector<std::string> serve;
        bool fileToken;  // the command carries the token file's
        std::string token;
        int status;
    };
    const std::string file = MakeTempFolder("token") + "/token";
    const Case cases[] = {
        {{}, true, "", 404},
        {{}, false, "", 401},
        {{}, false, kToken, 401},
        {{"--token-file", file}, true, "", 404},
        {{"--token-file", file}, false, "another-token-0123456789", 401},
        {{"--no-token"}, false, "", 404},
        {{"--no-token"}, false, kToken, 404},
    };
    for (const Case& c : cases) {
        Service service = orvane::test::StartFleetService(broker.Url(), LoopbackAddress(0) + ":0",
                                                          LoopbackAddress(1), "h1", "", c.serve);
        ASSERT_GT(service.port, 0) << service.tool->Stderr();
        ASSERT_TRUE(WaitFor(
            [&] {
                const tools::Json state = watcher.Last("/state");
                return state["online"].AsBool();
            },
            30000));
        const std::string token = c.fileToken ? service.token : c.token;
        ASSERT_TRUE(!c.fileToken || !token.empty()) << service.tool->Stdout();
        // A stop of a run that is not there: 404 once past the token, 401 before.
        const tools::Json answer =
            watcher.Ask(kRoot + "/command/runs/7/stop", "", token, false, 30000);
        EXPECT_EQ(answer["status"].AsInteger(), c.status)
            << (c.serve.empty() ? "" : c.serve[0]) << " " << token << ": " << answer.Write();
        service.tool->Signal(SIGTERM);
        ASSERT_TRUE(service.tool->Wait(30000));
        ASSERT_TRUE(WaitFor([&] { return !watcher.Last("/state")["online"].AsBool(true); }, 30000));
    }
}

// Nobody listens where the broker should be: the service logs, answers and stops as
// without a broker, and its stop waits on the broker for a few seconds at most.
TEST(FleetService, WithoutItsBrokerTheServiceLogsEverySample) {
    std::string url;
    {
        orvane::test::Listener gone(LoopbackAddress(2));
        ASSERT_TRUE(gone.ok());
        url = "mqtt://" + LoopbackAddress(2) + ":" + std::to_string(gone.port());
    }
    Service service = StartService(url);
    ASSERT_GT(service.port, 0);
    EXPECT_NE(service.tool->Stdout().find("Broker: " + url + " as " + kRoot), std::string::npos)
        << service.tool->Stdout();
    const orvane::test::Reply started =
        Call(service, "POST", "/api/runs",
             RunBody("\"channels\": 2, \"rate\": 2000, \"scans\": 4000"), Bearer());
    ASSERT_EQ(started.status, 201) << started.text;
    const tools::Json summary = WaitForEnd(service, started.body["id"].AsString(), 60000);
    ExpectWhole(summary, 2, 8000);
    service.tool->Signal(SIGTERM);
    ASSERT_TRUE(service.tool->Wait(30000));
    EXPECT_EQ(service.tool->exitCode(), 0) << service.tool->Stderr();
}

TEST(FleetService, StateEventsAndCommandsOverTheBroker) {
    NEED_MOSQUITTO();
    Broker broker(LoopbackAddress(2));
    ASSERT_TRUE(broker.Start()) << broker.Log();
    BrokerWatcher watcher(broker.Url(), kRoot + "/#");
    ASSERT_TRUE(watcher.Connected()) << broker.Log();
    Service service = StartService(broker.Url(), {"--allow-module", LoopbackAddress(1)});
    ASSERT_GT(service.port, 0);

    // The retained state: online, with the service's module.
    ASSERT_TRUE(WaitFor([&] { return watcher.Last("/state")["online"].AsBool(); }, 30000))
        << broker.Log();
    const tools::Json state = watcher.Last("/state");
    EXPECT_EQ(state["host"].AsString(), "h1");
    ASSERT_EQ(state["modules"].items().size(), 1u) << state.Write();
    EXPECT_EQ(state["modules"].items()[0].AsString(), LoopbackAddress(1));

    // Refusals: each answered, none carried out.
    struct Refusal {
        std::string topic, body, token;
        int status;
    };
    const Refusal refusals[] = {
        {kRoot + "/command/runs", RunBody("\"channels\": 2"), "", 401},
        {kRoot + "/command/runs", RunBody("\"channels\": 2"), "wrong-token-0123456789", 401},
        {kRoot + "/command/runs", std::string(70 * 1024, ' '), kToken, 413},
        {kRoot + "/command/runs", "{\"channels\": ", kToken, 400},
        // Where the service may not reach, as over HTTP.
        {kRoot + "/command/runs", "{\"modules\": [{\"address\": \"192.0.2.7\"}]}", kToken, 403},
        {kRoot + "/command/runs/1/stop", "", kToken, 404},
        {kRoot + "/command/nothing", "{}", kToken, 404},
    };
    // A retained start: refused, and not started again on the next connection.
    const tools::Json retained =
        watcher.Ask(kRoot + "/command/runs", RunBody("\"channels\": 2"), kToken, true);
    EXPECT_EQ(retained["status"].AsInteger(), 400) << retained.Write();
    for (const Refusal& r : refusals) {
        const tools::Json answer = watcher.Ask(r.topic, r.body, r.token, false);
        EXPECT_EQ(answer["status"].AsInteger(), r.status) << r.topic << ": " << answer.Write();
        EXPECT_FALSE(answer["body"]["error"].AsString().empty()) << answer.Write();
    }

    // Start, marker and stop, answered with the HTTP API's bodies.
    const tools::Json started =
        watcher.Ask(kRoot + "/command/runs", RunBody("\"channels\": 2, \"rate\": 1000"), kToken);
    ASSERT_EQ(started["status"].AsInteger(), 201) << started.Write();
    const std::string id = started["body"]["id"].AsString();
    ASSERT_FALSE(id.empty()) << started.Write();
    ASSERT_TRUE(WaitFor(
        [&] {
            const orvane::test::Reply run = Call(service, "GET", "/api/runs/" + id, "", Bearer());
            return run.body["modules"].items().size() == 1 &&
                   run.body["modules"].items()[0]["samples"].AsInteger() > 0;
        },
        30000));
    const tools::Json marked =
        watcher.Ask(kRoot + "/command/runs/" + id + "/markers", "{\"text\": \"all here\"}", kToken);
    ASSERT_EQ(marked["status"].AsInteger(), 201) << marked.Write();
    EXPECT_GT(marked["body"]["positions"]["m0"].AsInteger(), 0) << marked.Write();
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    const tools::Json stopped = watcher.Ask(kRoot + "/command/runs/" + id + "/stop", "", kToken);
    ASSERT_EQ(stopped["status"].AsInteger(), 200) << stopped.Write();
    const int64_t samples = stopped["body"]["total"]["samples"].AsInteger();
    ExpectWhole(stopped["body"], 2, samples);

    // The events of the run, each once, ending with the summary.
    const std::string events = kRoot + "/runs/" + id + "/";
    ASSERT_TRUE(WaitFor([&] { return !watcher.Payloads(events + "ended").empty(); }, 30000));
    ASSERT_EQ(watcher.Payloads(events + "started").size(), 1u);
    const tools::Json begun = watcher.Payloads(events + "started")[0];
    EXPECT_FALSE(begun["clock"]["discipline"].AsString().empty()) << begun.Write();
    EXPECT_EQ(begun["boot_id"].AsString(), state["boot_id"].AsString()) << begun.Write();
    const std::vector<tools::Json> markers = watcher.Payloads(events + "marker");
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(markers[0]["positions"]["m0"].AsInteger(),
              marked["body"]["positions"]["m0"].AsInteger());
    const std::vector<tools::Json> files = watcher.Payloads(events + "file");
    ExpectFilesTrue(files);
    EXPECT_EQ(static_cast<int64_t>(files.size()), stopped["body"]["total"]["files"].AsInteger());
    int64_t inFiles = 0;
    for (const tools::Json& file : files) inFiles += file["samples"].AsInteger();
    EXPECT_EQ(inFiles, samples);
    EXPECT_EQ(watcher.Payloads(events + "ended")[0]["summary"]["total"]["samples"].AsInteger(),
              samples);
    ExpectPreviewsTrue(watcher.Payloads(events + "preview/m0"),
                       stopped["body"]["modules"].items()[0]["folder"].AsString(), 2);

    // SIGTERM: the state says offline, retained.
    service.tool->Signal(SIGTERM);
    ASSERT_TRUE(service.tool->Wait(30000));
    EXPECT_EQ(service.tool->exitCode(), 0);
    ASSERT_TRUE(WaitFor(
        [&] {
            return watcher.Last("/state")["online"].IsNull() == false &&
                   !watcher.Last("/state")["online"].AsBool();
        },
        10000));
    BrokerWatcher late(broker.Url(), kRoot + "/state");
    ASSERT_TRUE(late.Connected());
    ASSERT_TRUE(WaitFor([&] { return !late.Payloads("/state").empty(); }, 10000));
    EXPECT_FALSE(late.Last("/state")["online"].AsBool(true));
    EXPECT_EQ(late.Last("/state")["runs"].items().size(), 1u);
}

TEST(FleetService, AServiceThatDiesLeavesItsWillOffline) {
    NEED_MOSQUITTO();
    Broker broker(LoopbackAddress(2));
    ASSERT_TRUE(broker.Start()) << broker.Log();
    BrokerWatcher watcher(broker.Url(), kRoot + "/state");
    ASSERT_TRUE(watcher.Connected());
    Service service = StartService(broker.Url());
    ASSERT_TRUE(WaitFor([&] { return watcher.Last("/state")["online"].AsBool(); }, 30000));
    service.tool->Signal(SIGKILL);
    service.tool->Wait(20000);
    // The broker publishes the will once the keep-alive passes unanswered.
    ASSERT_TRUE(WaitFor([&] { return !watcher.Last("/state")["online"].AsBool(true); }, 30000))
        << broker.Log();
    EXPECT_EQ(watcher.Last("/state")["reason"].AsString(), "lost");
}

// The broker stopped for 10 s, then killed and started again, while the run goes on: not
// a sample lost, the run's end told, and the state published again to the new broker.
TEST(FleetService, ABrokerPausedAndKilledCostsNoSample) {
    NEED_MOSQUITTO();
    Broker broker(LoopbackAddress(2));
    ASSERT_TRUE(broker.Start()) << broker.Log();
    Service service = StartService(broker.Url());
    ASSERT_GT(service.port, 0);
    const orvane::test::Reply started =
        Call(service, "POST", "/api/runs",
             RunBody("\"channels\": 2, \"rate\": 1000, \"scans\": 30000"), Bearer());
    ASSERT_EQ(started.status, 201) << started.text;
    const std::string id = started.body["id"].AsString();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    broker.Pause();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    broker.Resume();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    broker.Kill();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_TRUE(broker.Start()) << broker.Log();
    BrokerWatcher watcher(broker.Url(), kRoot + "/#");
    ASSERT_TRUE(watcher.Connected());

    const tools::Json summary = WaitForEnd(service, id, 90000);
    ExpectWhole(summary, 2, 60000);
    // The end comes after the broker is back: told; the state, retained anew, has the run.
    ASSERT_TRUE(WaitFor([&] { return !watcher.Payloads("/runs/" + id + "/ended").empty(); }, 30000))
        << broker.Log();
    EXPECT_EQ(
        watcher.Payloads("/runs/" + id + "/ended")[0]["summary"]["total"]["samples"].AsInteger(),
        60000);
    ASSERT_TRUE(WaitFor(
        [&] {
            const tools::Json state = watcher.Last("/state");
            return state["online"].AsBool() && state["runs"].items().size() == 1 &&
                   state["runs"].items()[0]["state"].AsString() == "ended";
        },
        30000));
    // The files closed while the broker was away or gone were told later, each true.
    ExpectFilesTrue(watcher.Payloads("/runs/" + id + "/file"));
    service.tool->Signal(SIGTERM);
    ASSERT_TRUE(service.tool->Wait(30000));
    EXPECT_EQ(service.tool->exitCode(), 0);
}

// mqtts with a certificate authority made here: the service that is given the CA connects;
// one that checks the broker against the system's CAs does not.
TEST(FleetService, OverTlsWithACaOfItsOwn) {
    NEED_MOSQUITTO();
    const std::string openssl = orvane::test::FindProgram("ORVANE_OPENSSL", {"openssl"});
    if (openssl.empty()) GTEST_SKIP() << "no openssl (scripts/setup.sh test installs it)";
    const std::string host = LoopbackAddress(2);
    const std::string folder = MakeTempFolder("tls");
    {
        std::ofstream extensions(folder + "/server.ext");
        extensions << "subjectAltName=IP:" << host << "\n";
    }
    const std::vector<std::vector<std::string>> steps = {
        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", folder + "/ca.key", "-out",
         folder + "/ca.pem", "-days", "2", "-subj", "/CN=orvane-test-ca"},
        {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", folder + "/server.key", "-out",
         folder + "/server.csr", "-subj", "/CN=" + host},
        {"x509", "-req", "-in", folder + "/server.csr", "-CA", folder + "/ca.pem", "-CAkey",
         folder + "/ca.key", "-CAcreateserial", "-out", folder + "/server.pem", "-days", "2",
         "-extfile", folder + "/server.ext"},
    };
    for (const auto& step : steps) {
        ToolProcess made(step, false, 0, openssl);
        ASSERT_TRUE(made.Wait(60000));
        ASSERT_EQ(made.exitCode(), 0) << made.Stderr();
    }
    Broker broker(host, "cafile " + folder + "/ca.pem\ncertfile " + folder +
                            "/server.pem\nkeyfile " + folder +
                            "/server.key\nallow_anonymous true\n");
    ASSERT_TRUE(broker.Start()) << broker.Log();
    const std::string url = "mqtts://" + host + ":" + std::to_string(broker.port());
    BrokerWatcher watcher(url, "orvane/v1/lab/+/state", folder + "/ca.pem");
    ASSERT_TRUE(watcher.Connected()) << broker.Log();
    Service service = StartService(url, {"--broker-ca", folder + "/ca.pem"});
    ASSERT_GT(service.port, 0);
    ASSERT_TRUE(WaitFor([&] { return watcher.Last("/h1/state")["online"].AsBool(); }, 30000))
        << broker.Log();
    Service unsure = orvane::test::StartFleetService(url, LoopbackAddress(0) + ":0",
                                                     LoopbackAddress(3), "h2", kToken);
    ASSERT_GT(unsure.port, 0);
    std::this_thread::sleep_for(std::chrono::seconds(5));
    EXPECT_TRUE(watcher.Payloads("/h2/state").empty());
}
