// orvane-log fleet against three services on one broker (three hosts, each with a
// simulated module of its own): status lists them, run starts every host's run of the
// fleet file, marker sets one marker on every module, stop ends them; every module's
// files exact and every marker in every module's run. Without a broker, a clear refusal.
#include <gtest/gtest.h>

#include <signal.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>

#include "fleet_support.h"
#include "live_view_support.h"
#include "service_support.h"
#include "sim_modules.h"
#include "support/listener.h"
#include "support/test_support.h"
#include "tool_process.h"
#include "tools/base/exit_codes.h"
#include "tools/base/json.h"

using orvane::test::Broker;
using orvane::test::Call;
using orvane::test::LoopbackAddress;
using orvane::test::MakeTempFolder;
using orvane::test::ToolProcess;
using orvane::test::WaitFor;
namespace tools = orvane::tools;

namespace {

const std::string kToken = "fleet-coordinator-token-01234";

tools::Json ReadJson(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    tools::Json json;
    std::string error;
    EXPECT_TRUE(tools::Json::Parse(text.str(), &json, &error)) << path << ": " << error;
    return json;
}

// Three services h0..h2 on the broker, one simulated module each, and the fleet file that
// runs them with `settings` (a run file's members).
struct ThreeHosts {
    std::vector<orvane::test::FleetService> services;
    std::string folder, file;
};
ThreeHosts StartThreeHosts(const Broker& broker, const std::string& settings) {
    ThreeHosts site;
    std::string hosts;
    for (int i = 0; i < 3; ++i) {
        const std::string name = "h" + std::to_string(i);
        site.services.push_back(orvane::test::StartFleetService(
            broker.Url(), LoopbackAddress(0) + ":0", LoopbackAddress(i + 1), name, kToken));
        EXPECT_GT(site.services.back().port, 0);
        hosts += std::string(i ? ", " : "") + "\"" + name + "\": {" + settings +
                 ", \"modules\": [{\"address\": \"" + LoopbackAddress(i + 1) + "\", \"name\": \"m" +
                 std::to_string(i) + "\"}]}";
    }
    site.folder = MakeTempFolder("fleet");
    site.file = site.folder + "/fleet.json";
    std::ofstream(site.file) << "{\"hosts\": {" << hosts << "}}";
    return site;
}

// The fleet metadata file that `fleet run` printed it wrote.
tools::Json FleetMetadata(const std::string& out) {
    const std::regex metadataLine("metadata (\\S+) \\(");
    std::smatch match;
    EXPECT_TRUE(std::regex_search(out, match, metadataLine)) << out;
    return match.empty() ? tools::Json() : ReadJson(match[1]);
}

}  // namespace

TEST(FleetCoordinator, RefusesWhatCannotWork) {
    std::string gone;
    {
        orvane::test::Listener free(LoopbackAddress(0));
        gone = "mqtt://" + LoopbackAddress(0) + ":" + std::to_string(free.port());
    }
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* says;
    };
    const Case cases[] = {
        {{"fleet", "status", "--broker", gone},
         tools::kExitUnreachable,
         "no answer from the broker"},
        {{"fleet", "stop", "--broker", gone},
         tools::kExitBadArguments,
         "needs the services' token"},
        {{"fleet", "stop", "--broker", gone, "--no-token", "--token", kToken},
         tools::kExitBadArguments,
         "--no-token: give it without"},
        {{"fleet", "stop", "--broker", gone, "--token-file", "/nonexistent/token"},
         tools::kExitBadArguments,
         "cannot read the token file"},
        {{"fleet", "marker", "--broker", gone, "--token", kToken},
         tools::kExitBadArguments,
         "needs its marker text"},
        {{"fleet", "status", "--broker", "http://x"}, tools::kExitBadArguments, "not an MQTT URL"},
        {{"fleet", "dance", "--broker", gone}, tools::kExitBadArguments, "dance"},
    };
    for (const Case& c : cases) {
        const orvane::test::ToolResult result = orvane::test::RunTool(c.args, 60000);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.says << "\n" << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    }
}

TEST(FleetCoordinator, RunMarkAndStopThreeHosts) {
    if (orvane::test::MosquittoProgram().empty())
        GTEST_SKIP() << "no mosquitto (scripts/setup.sh test installs it)";
    Broker broker(LoopbackAddress(0));
    ASSERT_TRUE(broker.Start()) << broker.Log();
    ThreeHosts site = StartThreeHosts(broker, "\"channels\": 2, \"rate\": 1000");
    const std::vector<orvane::test::FleetService>& services = site.services;
    const std::string& folder = site.folder;
    const std::vector<std::string> common = {"--broker", broker.Url(), "--token", kToken};
    const auto fleet = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "fleet");
        args.insert(args.end(), common.begin(), common.end());
        return args;
    };
    // Every host online.
    ASSERT_TRUE(WaitFor(
        [&] {
            const auto status = orvane::test::RunTool(fleet({"status"}), 60000);
            return std::regex_search(status.out, std::regex("h0 +online +[+-]0\\.[0-9]+ s")) &&
                   std::regex_search(status.out, std::regex("h1 +online")) &&
                   std::regex_search(status.out, std::regex("h2 +online"));
        },
        60000));

    ToolProcess run(fleet({"run", folder + "/fleet.json", "--folder", folder}));
    ASSERT_TRUE(WaitFor(
        [&] { return run.Stdout().find("Fleet run: 3 hosts") != std::string::npos; }, 60000))
        << run.Stdout() << run.Stderr();
    // Every module logging before the marker.
    for (const auto& service : services) {
        ASSERT_TRUE(WaitFor(
            [&] {
                const auto list =
                    Call(service, "GET", "/api/runs", "", {{"Authorization", "Bearer " + kToken}});
                const auto& runs = list.body["runs"].items();
                return runs.size() == 1 && runs[0]["modules"].items()[0]["samples"].AsInteger() > 0;
            },
            60000));
    }
    const auto marked = orvane::test::RunTool(fleet({"marker", "all together"}), 60000);
    EXPECT_EQ(marked.exitCode, 0) << marked.out << marked.err;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(
            std::regex_search(marked.out, std::regex("h" + std::to_string(i) + " +run 1 +m" +
                                                     std::to_string(i) + " +[1-9][0-9]*")))
            << marked.out;
    }
    const auto stopped = orvane::test::RunTool(fleet({"stop"}), 60000);
    EXPECT_EQ(stopped.exitCode, 0) << stopped.out << stopped.err;
    ASSERT_TRUE(run.Wait(60000));
    EXPECT_EQ(run.exitCode(), 0) << run.Stdout() << run.Stderr();
    EXPECT_NE(run.Stdout().find("Total"), std::string::npos) << run.Stdout();

    // The fleet metadata names each host's run and folder; each module's files are exact
    // and its run has the marker.
    const tools::Json metadata = FleetMetadata(run.Stdout());
    ASSERT_EQ(metadata["hosts"].items().size(), 3u) << metadata.Write(2);
    for (const tools::Json& host : metadata["hosts"].items()) {
        EXPECT_EQ(host["run"].AsString(), "1") << host.Write();
        const tools::Json& summary = host["summary"];
        ASSERT_EQ(summary["modules"].items().size(), 1u) << host.Write(2);
        const tools::Json& module = summary["modules"].items()[0];
        EXPECT_EQ(module["samples_lost"].AsInteger(-1), 0) << module.Write();
        EXPECT_TRUE(orvane::test::HoldsStream(
            module["folder"].AsString(), 2, static_cast<uint64_t>(module["samples"].AsInteger())));
        ASSERT_EQ(summary["markers"].items().size(), 1u) << summary.Write(2);
        EXPECT_EQ(summary["markers"].items()[0]["text"].AsString(), "all together");
        EXPECT_FALSE(host["folder"].AsString().empty()) << host.Write();
        // One machine: every clock is this one's, within half the least round trip.
        for (const char* when : {"start", "end"}) {
            const tools::Json& clock = host["clock"][when];
            EXPECT_FALSE(clock["exchanges"].items().empty()) << host.Write(2);
            EXPECT_LE(std::abs(clock["offset"].AsNumber(1.0)), clock["error"].AsNumber() + 1e-3)
                << clock.Write();
        }
    }
    for (auto& service : site.services) {
        service.tool->Signal(SIGTERM);
        EXPECT_TRUE(service.tool->Wait(30000));
    }
}

// A service whose clock runs 250 ms ahead (faketime) is measured so: within half the least
// round trip of +0.25 s, as the coordinator reports it.
TEST(FleetCoordinator, MeasuresAServiceClockSetAhead) {
    if (orvane::test::MosquittoProgram().empty())
        GTEST_SKIP() << "no mosquitto (scripts/setup.sh test installs it)";
    const std::string faketime = orvane::test::FindProgram("ORVANE_FAKETIME", {"faketime"});
    if (faketime.empty()) GTEST_SKIP() << "no faketime (scripts/setup.sh test installs it)";
    Broker broker(LoopbackAddress(0));
    ASSERT_TRUE(broker.Start()) << broker.Log();
    // The wall clock only: the service's bounded waits keep the true monotonic clock.
    orvane::platform::SetEnvironment("FAKETIME_DONT_FAKE_MONOTONIC", "1");
    // faketime preloads its library ahead of everything, where a sanitizer's runtime would
    // have to come first: a tool built with AddressSanitizer is told to take it so.
    const std::string asan = orvane::platform::GetEnvironment("ASAN_OPTIONS");
    const std::string options = (asan.empty() ? "" : asan + ":") + "verify_asan_link_order=0";
    orvane::platform::SetEnvironment("ASAN_OPTIONS", options.c_str());
    orvane::test::FleetService service =
        orvane::test::StartFleetService(broker.Url(), LoopbackAddress(0) + ":0", LoopbackAddress(1),
                                        "ahead", kToken, {}, {faketime, "-m", "-f", "+0.25"});
    ASSERT_GT(service.port, 0) << service.tool->Stderr();
    const std::regex measured("ahead +online +([+-][0-9.]+) s \\+- ([0-9.]+)");
    std::smatch match;
    std::string out;
    ASSERT_TRUE(WaitFor(
        [&] {
            out = orvane::test::RunTool(
                      {"fleet", "status", "--broker", broker.Url(), "--token", kToken}, 60000)
                      .out;
            return std::regex_search(out, match, measured);
        },
        60000))
        << out;
    const double offset = std::stod(match[1]);
    const double error = std::stod(match[2]);
    EXPECT_LT(error, 0.25) << out;
    // The printed figures are rounded to the microsecond.
    EXPECT_LE(std::abs(offset - 0.25), error + 2e-6) << out;
    service.tool->Signal(SIGTERM);
    EXPECT_TRUE(service.tool->Wait(30000));
}

// The broker stopped for 10 s, then killed and started again without its store, while a
// fleet run goes: every host logs on, the coordinator finds the hosts again from the states
// they publish anew, sees each run end by itself, and its summary and metadata are whole.
TEST(FleetCoordinator, AFleetRunOutlivesItsBroker) {
    if (orvane::test::MosquittoProgram().empty())
        GTEST_SKIP() << "no mosquitto (scripts/setup.sh test installs it)";
    Broker broker(LoopbackAddress(0));
    ASSERT_TRUE(broker.Start()) << broker.Log();
    ThreeHosts site = StartThreeHosts(broker, "\"channels\": 2, \"rate\": 1000, \"scans\": 20000");
    ToolProcess run({"fleet", "run", site.file, "--folder", site.folder, "--broker", broker.Url(),
                     "--token", kToken});
    ASSERT_TRUE(WaitFor(
        [&] { return run.Stdout().find("Fleet run: 3 hosts") != std::string::npos; }, 60000))
        << run.Stdout() << run.Stderr();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    broker.Pause();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    broker.Resume();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    broker.Kill();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_TRUE(broker.Start()) << broker.Log();

    ASSERT_TRUE(run.Wait(120000)) << run.Stdout() << run.Stderr();
    EXPECT_EQ(run.exitCode(), 0) << run.Stdout() << run.Stderr();
    EXPECT_TRUE(std::regex_search(run.Stdout(), std::regex("Total +120000 "))) << run.Stdout();
    const tools::Json metadata = FleetMetadata(run.Stdout());
    ASSERT_EQ(metadata["hosts"].items().size(), 3u) << metadata.Write(2);
    for (const tools::Json& host : metadata["hosts"].items()) {
        const tools::Json& modules = host["summary"]["modules"];
        ASSERT_EQ(modules.items().size(), 1u) << host.Write(2);
        const tools::Json& module = modules.items()[0];
        EXPECT_EQ(module["samples"].AsInteger(), 40000) << module.Write();
        EXPECT_EQ(module["samples_lost"].AsInteger(-1), 0) << module.Write();
        EXPECT_TRUE(orvane::test::HoldsStream(module["folder"].AsString(), 2, 40000));
    }
    for (auto& service : site.services) {
        service.tool->Signal(SIGTERM);
        EXPECT_TRUE(service.tool->Wait(30000));
    }
}

// The broker's configuration as the fleet's documentation gives it: one user per host, each
// allowed its own topics and the coordinator's answers, and a coordinator that reads every
// state and asks every command. The coordinator's clock exchanges come back through it.
TEST(FleetCoordinator, TheDocumentedAclOfOneUserPerHost) {
    if (orvane::test::MosquittoProgram().empty())
        GTEST_SKIP() << "no mosquitto (scripts/setup.sh test installs it)";
    const std::string passwd =
        orvane::test::FindProgram("ORVANE_MOSQUITTO_PASSWD", {"mosquitto_passwd"});
    if (passwd.empty()) GTEST_SKIP() << "no mosquitto_passwd (it comes with mosquitto)";
    const std::string folder = MakeTempFolder("acl");
    const std::vector<std::pair<std::string, std::string>> users = {
        {"h1", "password-of-h1"}, {"h2", "password-of-h2"}, {"coordinator", "password-of-c"}};
    for (size_t i = 0; i < users.size(); ++i) {
        std::vector<std::string> args = {"-b", folder + "/passwd", users[i].first, users[i].second};
        if (i == 0) args.insert(args.begin(), "-c");
        ToolProcess made(args, false, 0, passwd);
        ASSERT_TRUE(made.Wait(30000));
        ASSERT_EQ(made.exitCode(), 0) << made.Stderr();
        std::ofstream(folder + "/" + users[i].first + ".password") << users[i].second << "\n";
    }
    std::ofstream(folder + "/orvane.acl")
        << "user h1\ntopic readwrite orvane/v1/lab/h1/#\ntopic write replies/coordinator/#\n"
           "user h2\ntopic readwrite orvane/v1/lab/h2/#\ntopic write replies/coordinator/#\n"
           "user coordinator\ntopic read orvane/v1/#\ntopic write orvane/v1/+/+/command/#\n"
           "topic readwrite replies/coordinator/#\n";
    Broker broker(LoopbackAddress(0), "allow_anonymous false\npassword_file " + folder +
                                          "/passwd\nacl_file " + folder + "/orvane.acl\n");
    ASSERT_TRUE(broker.Start()) << broker.Log();
    std::vector<orvane::test::FleetService> services;
    for (int i = 1; i <= 2; ++i) {
        const std::string name = "h" + std::to_string(i);
        services.push_back(orvane::test::StartFleetService(
            broker.Url(), LoopbackAddress(0) + ":0", LoopbackAddress(i), name, kToken,
            {"--broker-user", name, "--broker-password-file", folder + "/" + name + ".password"}));
        ASSERT_GT(services.back().port, 0);
    }
    const std::vector<std::string> status = {"fleet",
                                             "status",
                                             "--broker",
                                             broker.Url(),
                                             "--token",
                                             kToken,
                                             "--broker-user",
                                             "coordinator",
                                             "--broker-password-file",
                                             folder + "/coordinator.password"};
    std::string out;
    EXPECT_TRUE(WaitFor(
        [&] {
            out = orvane::test::RunTool(status, 60000).out;
            return std::regex_search(out, std::regex("h1 +online +[+-]0\\.[0-9]+ s")) &&
                   std::regex_search(out, std::regex("h2 +online +[+-]0\\.[0-9]+ s"));
        },
        60000))
        << out << broker.Log();
    // Without the coordinator's user, the broker lets nobody in.
    std::vector<std::string> anonymous(status.begin(), status.begin() + 6);
    const orvane::test::ToolResult refused = orvane::test::RunTool(anonymous, 60000);
    EXPECT_NE(refused.exitCode, 0) << refused.out;
    for (auto& service : services) {
        service.tool->Signal(SIGTERM);
        EXPECT_TRUE(service.tool->Wait(30000));
    }
}
