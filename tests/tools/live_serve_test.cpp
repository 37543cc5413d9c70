// orvane-log run --serve as a process against the embedded module: the counts of /status and
// /metrics move during the run and agree with the summary at its end; the view answers only
// GET on its own paths, only requests meant for this machine on loopback, and beyond
// loopback only requests that carry its token.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <ctime>
#include <regex>

#include "live_http_client.h"
#include "live_view_support.h"
#include "sim/sim.h"
#include "support/listener.h"
#include "support/test_support.h"
#include "tools/base/exit_codes.h"

using orvane::test::InterruptAfterData;
using orvane::test::JsonNumberOf;
using orvane::test::JsonTextOf;
using orvane::test::LiveGet;
using orvane::test::LoopbackAddress;
using orvane::test::MakeTempFolder;
using orvane::test::MetricOf;
using orvane::test::RunTool;
using orvane::test::StartLiveRun;
using orvane::test::WaitFor;
namespace tools = orvane::tools;

namespace {

// Starts the logging tool as a child process with its HTTP view on, and checks that view from the
// outside while the run goes on. The tests ask for port 0 for a view meant to come up, so the
// system picks a free one; the real address comes back in run.url, which is why a port above 0 is
// asserted before any request. Polling goes through WaitFor with a time limit, since the process
// moves at its own pace. Runs without --seconds go on until they are interrupted, so each test has
// to end its own.
std::vector<std::string> ServeArgs(const std::string& folder, const std::string& serve,
                                   std::vector<std::string> extra) {
    std::vector<std::string> args = {
        "run", "--embedded-address", LoopbackAddress(0), "--folder", folder, "--serve", serve};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// Takes the first place where the label is followed by white space and digits, so "Samples:
// 24000" gives 24000. With no match it returns -1, which no printed count can equal, as the
// pattern takes no sign. The label goes into the pattern unescaped: a label with characters such
// as ( or . would be read as a regular expression.
long long SummaryNumber(const std::string& out, const std::string& label) {
    std::smatch match;
    if (!std::regex_search(out, match, std::regex(label + "\\s+(\\d+)"))) return -1;
    return std::stoll(match[1]);
}

TEST(LiveServe, CountsMoveDuringTheRunAndAgreeWithTheSummary) {
    // Three seconds at 2000 scans a second make about 6000 scans, or 24000 samples over 4
    // channels. The linger of 120 seconds keeps the view answering after the run is over, so that
    // the final figures can still be fetched.
    auto run = StartLiveRun(ServeArgs(
        MakeTempFolder("counts"), LoopbackAddress(1) + ":0",
        {"--channels", "4", "--rate", "2000", "--seconds", "3", "--serve-linger", "120"}));
    ASSERT_GT(run.url.port, 0);
    EXPECT_EQ(run.url.host, LoopbackAddress(1));
    EXPECT_EQ(run.url.token, "") << "no token on loopback";

    double first = -1;
    ASSERT_TRUE(WaitFor(
        [&] {
            // Kept outside the lambda, so the value that met the condition is the one the next
            // wait has to exceed.
            first = JsonNumberOf(LiveGet(run.url, "/status").body, "samples");
            return first > 0;
        },
        60000))
        << run.tool->Stdout();
    double later = first;
    // A count that froze after its first samples would pass the wait above but time out here.
    ASSERT_TRUE(WaitFor(
        [&] {
            later = JsonNumberOf(LiveGet(run.url, "/status").body, "samples");
            return later > first;
        },
        30000));
    // At least, not equal: the run goes on between the two requests, so the later answer may
    // already count more.
    EXPECT_GE(MetricOf(LiveGet(run.url, "/metrics").body, "orvane_samples_total"), later);
    // The files are read back: whole scans of 4 channels, as many columns as asked at most.
    ASSERT_TRUE(WaitFor(
        [&] {
            return JsonNumberOf(LiveGet(run.url, "/traces?seconds=2&columns=50").body, "scans") > 0;
        },
        30000));
    const std::string traces = LiveGet(run.url, "/traces?seconds=2&columns=50").body;
    EXPECT_EQ(JsonNumberOf(traces, "channels"), 4) << traces;
    // Two seconds at 2000 scans a second are 4000 scans at most; early in the run there may be
    // fewer.
    EXPECT_LE(JsonNumberOf(traces, "scans"), 4000) << traces;
    // The answer, a scale and a trace for each channel.
    EXPECT_EQ(std::count(traces.begin(), traces.end(), '{'), 1 + 4 + 4) << traces;

    // Once the run has ended (and the view lingers), both tell the summary's figures.
    ASSERT_TRUE(
        WaitFor([&] { return run.tool->Stdout().find("Check:") != std::string::npos; }, 60000))
        << run.tool->Stdout();
    // "Check:" has been printed by now. The output is copied once, so the lines read from it
    // below, "Samples:" and "Files:", must come before that mark.
    const std::string out = run.tool->Stdout();
    const std::string status = LiveGet(run.url, "/status").body;
    const std::string metrics = LiveGet(run.url, "/metrics").body;
    EXPECT_EQ(JsonTextOf(status, "state"), "ended") << status;
    EXPECT_EQ(JsonTextOf(status, "end_reason"), "duration over") << status;
    EXPECT_NE(JsonTextOf(status, "end_time"), "") << status;
    const long long samples = SummaryNumber(out, "Samples:");
    EXPECT_GT(samples, 0) << out;
    EXPECT_EQ(JsonNumberOf(status, "samples"), samples) << status << out;
    // The files hold whole scans (a begun one is cut at the stop); the count is what came.
    const double received = JsonNumberOf(status, "received");
    // With 4 channels a cut scan leaves 0 to 3 samples over. If 24003 came in, the files hold
    // 24000 and cut_samples is 3; a difference of 4 would be a whole scan lost.
    EXPECT_GE(received, samples) << status;
    EXPECT_LT(received, samples + 4) << status;
    EXPECT_EQ(JsonNumberOf(status, "cut_samples"), received - samples) << status;
    EXPECT_EQ(JsonTextOf(status, "stopped"), "duration over") << status;
    // The run was asked for 3 seconds; the half second of slack allows for data that starts late
    // or stops early.
    EXPECT_GT(JsonNumberOf(status, "data_seconds"), 2.5) << status;
    EXPECT_LE(JsonNumberOf(status, "data_seconds"), JsonNumberOf(status, "seconds")) << status;
    // The division is exact, because samples counts whole scans of 4 channels. Each sample takes
    // two bytes in the files, hence the factor 2 in the next check.
    EXPECT_EQ(JsonNumberOf(status, "scans"), samples / 4) << status;
    EXPECT_EQ(JsonNumberOf(status, "bytes"), 2 * samples) << status;
    // This counter follows what was received, cut samples included, while the byte and scan
    // counters below follow what the files hold. Comparing it with samples would fail whenever a
    // scan was cut.
    EXPECT_EQ(MetricOf(metrics, "orvane_samples_total"), received) << metrics;
    EXPECT_EQ(MetricOf(metrics, "orvane_file_bytes_total"), 2 * samples) << metrics;
    EXPECT_EQ(MetricOf(metrics, "orvane_files_total"), SummaryNumber(out, "Files:")) << metrics;
    EXPECT_EQ(MetricOf(metrics, "orvane_scans_total"), samples / 4) << metrics;
    EXPECT_EQ(MetricOf(metrics, "orvane_run_ended"), 1) << metrics;

    // Ctrl-C ends the lingering view.
    run.tool->Signal(SIGINT);
    ASSERT_TRUE(run.tool->Wait(60000));
    // The run had already ended by its duration, so the signal only closes the view and the exit
    // code stays that of a good run. A signal during the run gives kExitInterrupted, as the next
    // test expects.
    EXPECT_EQ(run.tool->exitCode(), tools::kExitOk) << run.tool->Stderr();
}

// A module that is slow to start sending, and one that pauses: the view says so, then that
// samples come again.
TEST(LiveServe, StateTellsWaitingAndQuietFromReceiving) {
    struct Case {
        uint64_t stallAt;
        int stallMs;
        const char* state;
    };
    // The first module holds back from the very start, the second after 2000 samples. Its pause of
    // 6 seconds outlasts --stall-seconds 2 by about 4, and a poll has to see "stalled" within that
    // time.
    const Case cases[] = {{0, 4000, "waiting"}, {2000, 6000, "stalled"}};
    for (const Case& c : cases) {
        orvane::sim::Options options;
        options.address = LoopbackAddress(3);
        orvane::sim::Module module(options);
        ASSERT_TRUE(module.Start());
        // Set before the tool connects; otherwise samples could flow before a stall at 0 takes
        // hold, and "waiting" might never be seen.
        module.StallStreamAfter(c.stallAt, c.stallMs);
        auto run = StartLiveRun({"run", "--address", LoopbackAddress(3), "--folder",
                                 MakeTempFolder(c.state), "--channels", "4", "--stall-seconds", "2",
                                 "--serve", LoopbackAddress(1) + ":0"});
        ASSERT_GT(run.url.port, 0);
        std::string status;
        ASSERT_TRUE(WaitFor(
            [&] {
                // The answer that met the condition is kept for the checks below. A fresh request
                // could already show the next state.
                status = LiveGet(run.url, "/status").body;
                return JsonTextOf(status, "state") == c.state;
            },
            30000))
            << c.state << ": " << status;
        const std::string metrics = LiveGet(run.url, "/metrics").body;
        if (c.stallAt == 0) {
            EXPECT_EQ(JsonNumberOf(status, "samples"), 0) << status;
            EXPECT_EQ(JsonNumberOf(status, "received"), 0) << status;
        } else {
            EXPECT_GE(JsonNumberOf(status, "samples"), static_cast<double>(c.stallAt)) << status;
            // The stall limit is 2 seconds, so at least that much has passed. The timestamp check
            // that follows allows only 1, because std::time drops the fraction: with the last
            // sample at 100.9 and the clock at 102.9 it gives 102, and 102 - 1 = 101 is still not
            // before 100.9.
            EXPECT_GE(JsonNumberOf(status, "seconds_without_data"), 2.0) << status;
            // The last sample's time stands still while none come.
            EXPECT_LE(MetricOf(metrics, "orvane_last_sample_timestamp_seconds"),
                      static_cast<double>(std::time(nullptr)) - 1.0)
                << metrics;
            EXPECT_EQ(MetricOf(metrics, "orvane_run_stalled"), 1) << metrics;
        }
        // The same run has to recover by itself once the module sends again; nothing is restarted
        // here.
        ASSERT_TRUE(WaitFor(
            [&] {
                status = LiveGet(run.url, "/status").body;
                return JsonTextOf(status, "state") == "receiving";
            },
            30000))
            << c.state << ": " << status;
        run.tool->Signal(SIGINT);
        ASSERT_TRUE(run.tool->Wait(60000));
        EXPECT_EQ(run.tool->exitCode(), tools::kExitInterrupted)
            << run.tool->Stderr() << run.tool->Stdout();
        // Stopped only after the tool has exited, so that the run ends by the signal and not by a
        // lost module. The next case starts its own module on the same address.
        module.Stop();
    }
}

TEST(LiveServe, AnswersOnlyGetOnItsPathsForThisMachine) {
    auto run = StartLiveRun(
        ServeArgs(MakeTempFolder("paths"), LoopbackAddress(1) + ":0", {"--channels", "2"}));
    ASSERT_GT(run.url.port, 0);
    struct Case {
        const char* path;
        std::vector<std::string> headers;
        int status;
        const char* holds;
    };
    // The root path comes twice because a row checks for one piece of text only. The last host
    // begins with a loopback address and must still be refused, so the name has to be compared as
    // a whole and not by its start.
    const Case cases[] = {
        {"/", {}, 200, "id=\"traces\""},
        {"/", {}, 200, "page.js"},
        {"/page.js", {}, 200, "fetchJson('status')"},
        {"/page.css", {}, 200, ".trace"},
        {"/status", {}, 200, "\"channels\":2"},
        {"/metrics", {}, 200, "# TYPE orvane_samples_total counter"},
        {"/status", {"Host: localhost"}, 200, "\"state\""},
        {"/nothing", {}, 404, "no such page"},
        {"/../../etc/passwd", {}, 404, ""},
        {"/page.js/", {}, 404, ""},
        // A page elsewhere whose name was made to point here (DNS rebinding).
        {"/status", {"Host: evil.example"}, 403, "this machine"},
        {"/", {"Host: 127.0.0.1.evil.example:80"}, 403, ""},
    };
    for (const Case& c : cases) {
        auto answer = LiveGet(run.url, c.path, c.headers);
        EXPECT_EQ(answer.status, c.status) << c.path;
        EXPECT_NE(answer.body.find(c.holds), std::string::npos) << c.path << ": " << answer.body;
    }
    orvane::test::HttpRequest post;
    // The path exists for GET, so 405 rather than 404 shows that it was the method that was
    // refused.
    post.method = "POST";
    post.target = "/status";
    post.body = "x";
    post.type = "text/plain";
    EXPECT_EQ(orvane::test::HttpExchange(run.url.host, run.url.port, post).status, 405);
    InterruptAfterData(run);
}

TEST(LiveServe, BeyondLoopbackEveryRequestNeedsTheToken) {
    auto run = StartLiveRun(ServeArgs(MakeTempFolder("token"), "0.0.0.0:0", {"--channels", "2"}));
    ASSERT_GT(run.url.port, 0);
    const std::string token = run.url.token;
    // An assertion that ends the test, because the code below cuts the token at 31 and reads its
    // character 31.
    ASSERT_EQ(token.size(), 32u) << run.tool->Stderr();

    for (const char* path : {"/", "/page.js", "/page.css", "/status", "/metrics", "/traces"}) {
        struct Case {
            std::string path;
            std::vector<std::string> headers;
            int status;
        };
        // Right in length and in all but the last character, which becomes 1 if it was 0 and
        // otherwise 0, so it can never equal the token.
        const std::string wrong = token.substr(0, 31) + (token[31] == '0' ? "1" : "0");
        const std::string p = path;
        // The token may come as a bearer header, in the query or in a cookie, and each way is
        // tried with a bad and a good value. The bad cookie lacks the first character, so matching
        // only the end of the token is not enough.
        const Case cases[] = {
            {p, {}, 401},
            {p + "?token=" + wrong, {}, 401},
            {p, {"Authorization: Bearer " + wrong}, 401},
            {p, {"Cookie: orvane_token=" + token.substr(1)}, 401},
            {p, {"Authorization: Bearer " + token}, 200},
            {p + "?token=" + token, {}, 200},
            {p, {"Cookie: theme=dark; orvane_token=" + token}, 200},
            // The token guards, whatever name the request used.
            {p, {"Authorization: Bearer " + token, "Host: lab-pc.example:8080"}, 200},
        };
        for (const Case& c : cases) {
            auto answer = LiveGet(run.url, c.path, c.headers);
            EXPECT_EQ(answer.status, c.status)
                << c.path << (c.headers.empty() ? "" : " with " + c.headers[0]);
            if (c.status == 401) {
                EXPECT_EQ(answer.body.find("\"samples\""), std::string::npos);
            }
        }
    }
    // The address with the token leaves it as a cookie that scripts cannot read.
    auto opened = LiveGet(run.url, "/?token=" + token);
    // With the cookie set, the page's own later requests pass without the token in their
    // addresses.
    EXPECT_NE(opened.setCookie.find("orvane_token=" + token), std::string::npos)
        << opened.setCookie;
    EXPECT_NE(opened.setCookie.find("HttpOnly"), std::string::npos) << opened.setCookie;
    // Strict keeps the browser from sending the cookie with requests that other sites start.
    EXPECT_NE(opened.setCookie.find("SameSite=Strict"), std::string::npos) << opened.setCookie;

    InterruptAfterData(run);
}

// A token the user gives (here through the environment, out of the process list) is asked
// also on loopback, and is not printed.
TEST(LiveServe, GivenTokenIsAskedAlsoOnLoopbackAndNotPrinted) {
    // Has to meet the tool's own rules for a token, at least 16 characters from a limited set, or
    // the run would be refused.
    const std::string token = "given-token-for-the-lab.1";
    orvane::platform::SetEnvironment("ORVANE_LIVE_TOKEN", token.c_str());
    auto run = StartLiveRun(
        ServeArgs(MakeTempFolder("given"), LoopbackAddress(1) + ":0", {"--channels", "1"}));
    // Cleared once the child has its copy of the environment, and before the first assertion that
    // could leave the test; tools started later from this process would otherwise inherit the
    // token.
    orvane::platform::SetEnvironment("ORVANE_LIVE_TOKEN", nullptr);
    ASSERT_GT(run.url.port, 0);
    EXPECT_EQ(run.url.token, "");
    EXPECT_EQ(run.tool->Stdout().find(token), std::string::npos) << run.tool->Stdout();
    EXPECT_EQ(run.tool->Stderr().find(token), std::string::npos) << run.tool->Stderr();
    EXPECT_EQ(LiveGet(run.url, "/status").status, 401);
    EXPECT_EQ(LiveGet(run.url, "/status", {"Authorization: Bearer " + token}).status, 200);
    // run.url carries no token in this test, so it is handed over separately.
    InterruptAfterData(run, token);
}

TEST(LiveServe, BadOptionsAndATakenPortStopTheRunBeforeItStarts) {
    // Holds its port until the test ends, so the row that asks for it finds it in use.
    orvane::test::Listener taken(LoopbackAddress(1));
    ASSERT_TRUE(taken.ok());
    // A port that another run serves its view on is taken as well.
    auto other = StartLiveRun({"run", "--embedded-address", LoopbackAddress(2), "--folder",
                               MakeTempFolder("other"), "--serve", LoopbackAddress(1) + ":0"});
    ASSERT_GT(other.url.port, 0);
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    const Case cases[] = {
        {{"--serve", "web"}, tools::kExitBadArguments, "--serve wants [ADDRESS:]PORT"},
        {{"--serve", "70000"}, tools::kExitBadArguments, "port of 0 to 65535"},
        {{"--serve", "lab-pc:8080"}, tools::kExitBadArguments, "dotted IPv4"},
        {{"--serve", "8080", "--serve-token", "short"},
         tools::kExitBadArguments,
         "at least 16 characters"},
        {{"--serve", "8080", "--serve-token", "has spaces in it, too"},
         tools::kExitBadArguments,
         "only letters, digits"},
        {{"--serve", LoopbackAddress(1) + ":" + std::to_string(taken.port())},
         tools::kExitStartRefused,
         "cannot serve the live view on"},
        {{"--serve", LoopbackAddress(1) + ":" + std::to_string(other.url.port)},
         tools::kExitStartRefused,
         "cannot serve the live view on"},
    };
    for (const Case& c : cases) {
        const std::string folder = MakeTempFolder("refused");
        // The limit of one second ends the run by itself should the tool wrongly accept the
        // options.
        std::vector<std::string> args = {
            "run", "--embedded-address", LoopbackAddress(0), "--folder", folder, "--seconds", "1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = RunTool(args);
        // args[1] is the value given to --serve and names the case in a failure, so a new row
        // needs at least two arguments.
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[1] << "\n" << r.out << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args[1] << ": " << r.err;
        EXPECT_EQ(r.err.find("Logging"), std::string::npos) << "nothing logged: " << r.err;
        EXPECT_TRUE(orvane::test::ListFiles(folder).empty()) << c.args[1];
    }
    // Interrupted only after the loop, as the last row needs this run to be holding its port.
    other.tool->Signal(SIGINT);
    ASSERT_TRUE(other.tool->Wait(60000));
}

}  // namespace
