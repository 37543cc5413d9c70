// The live view's metrics as Prometheus reads them: Debian's Prometheus server scrapes a
// run's /metrics every second on loopback, takes every family without complaint, and its
// query API gives the run's rate from the scan counter.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <regex>
#include <thread>

#include "live_http_client.h"
#include "live_view_support.h"
#include "platform/programs.h"
#include "support/listener.h"
#include "support/test_support.h"

using orvane::test::JsonNumberOf;
using orvane::test::LiveGet;
using orvane::test::LoopbackAddress;
using orvane::test::MakeTempFolder;
using orvane::test::StartLiveRun;
using orvane::test::WaitFor;

namespace {

// An answer of Prometheus' HTTP API, or "" when none came.
std::string Ask(const std::string& host, int port, const std::string& path) {
    orvane::test::HttpRequest request;
    request.target = path;
    request.connectSeconds = 5;
    request.answerSeconds = 10;
    const orvane::test::HttpAnswer answer = orvane::test::HttpExchange(host, port, request);
    return answer.status == 200 ? answer.body : "";
}

// The value of the first sample of an instant query's answer, or -1.
double FirstValue(const std::string& answer) {
    std::smatch match;
    if (!std::regex_search(answer, match, std::regex("\"value\":\\[[0-9.]+,\"([-+0-9.eE]+)\"\\]")))
        return -1;
    return std::stod(match[1]);
}

TEST(LiveMetrics, PrometheusScrapesTheRunAndTellsItsRate) {
    const std::string prometheus = orvane::test::FindProgram("ORVANE_PROMETHEUS", {"prometheus"});
    if (prometheus.empty()) {
        GTEST_SKIP()
            << "no prometheus found (set ORVANE_PROMETHEUS, or scripts/setup.sh test-metrics)";
    }
    const std::string folder = MakeTempFolder("metrics");
    auto run =
        StartLiveRun({"run", "--embedded-address", LoopbackAddress(0), "--folder", folder + "/data",
                      "--channels", "2", "--rate", "1000", "--serve", LoopbackAddress(1) + ":0"});
    ASSERT_GT(run.url.port, 0);

    // Prometheus on a free port of this test's own loopback address.
    const std::string host = LoopbackAddress(2);
    int port = 0;
    {
        orvane::test::Listener free(host);
        ASSERT_TRUE(free.ok());
        port = free.port();
    }
    const std::string config = folder + "/prometheus.yml";
    std::ofstream(config) << "global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
                             "scrape_configs:\n  - job_name: orvane\n    static_configs:\n"
                             "      - targets: ['"
                          << run.url.host << ":" << run.url.port << "']\n";
    orvane::platform::ChildProcess server(
        prometheus,
        {"--config.file=" + config, "--storage.tsdb.path=" + folder + "/tsdb",
         "--web.listen-address=" + host + ":" + std::to_string(port), "--log.level=warn"},
        folder + "/prometheus.log", folder + "/prometheus.log");
    ASSERT_TRUE(server.started());

    // Every family parsed and the target up; then ten seconds of scrapes for the rate.
    std::string targets;
    ASSERT_TRUE(WaitFor(
        [&] {
            targets = Ask(host, port, "/api/v1/targets");
            return targets.find("\"health\":\"up\"") != std::string::npos;
        },
        60000))
        << targets << orvane::test::ReadFile(folder + "/prometheus.log");
    EXPECT_NE(targets.find("\"lastError\":\"\""), std::string::npos) << targets;
    std::string answer;
    double rate = -1;
    // The rate's window is whole, and past the run's first seconds (where a module that
    // waited for the host's start catches up), once the count has a scrape fifteen
    // seconds old.
    ASSERT_TRUE(WaitFor(
        [&] {
            answer = Ask(host, port, "/api/v1/query?query=orvane_scans_total%20offset%2015s");
            return FirstValue(answer) >= 0;
        },
        60000))
        << answer;
    ASSERT_TRUE(WaitFor(
        [&] {
            answer = Ask(host, port, "/api/v1/query?query=rate(orvane_scans_total%5B10s%5D)");
            rate = FirstValue(answer);
            return rate > 0;
        },
        30000))
        << answer;
    // Scans, not samples (which would be twice as many): a busy machine's pacing may move
    // the rate, but not that far.
    EXPECT_NEAR(rate, 1000, 200) << answer;

    const std::string info = Ask(host, port, "/api/v1/query?query=orvane_run_info");
    for (const char* label :
         {"\"name\":\"SIM1\"", "\"id\":\"0xA5\"", "\"channels\":\"2\"", "\"rate\":\"1000\""}) {
        EXPECT_NE(info.find(label), std::string::npos) << label << " in " << info;
    }
    EXPECT_NE(info.find("\"address\":\"" + LoopbackAddress(0) + "\""), std::string::npos) << info;
    // The start is a time, a little before now; the last sample's time moves with the data.
    const double start =
        FirstValue(Ask(host, port, "/api/v1/query?query=orvane_run_start_timestamp_seconds"));
    const double now = FirstValue(Ask(host, port, "/api/v1/query?query=vector(time())"));
    EXPECT_GT(start, now - 120) << start << " vs " << now;
    EXPECT_LT(start, now) << start << " vs " << now;
    const double last = FirstValue(
        Ask(host, port, "/api/v1/query?query=time()-orvane_last_sample_timestamp_seconds"));
    EXPECT_GE(last, -1) << last;
    EXPECT_LT(last, 10) << last;

    server.Terminate();
    server.Wait(30000);
    run.tool->Signal(SIGINT);
    ASSERT_TRUE(run.tool->Wait(60000));
}

}  // namespace
