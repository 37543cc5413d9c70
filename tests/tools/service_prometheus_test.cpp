// The reference setup beyond one machine, on one: three services on three loopback
// addresses, each with a simulated module of its own, runs started through their APIs,
// and Debian's Prometheus scraping all three.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <set>

#include "live_view_support.h"
#include "service_support.h"
#include "support/listener.h"
#include "support/test_support.h"
#include "tool_process.h"
#include "tools/base/json.h"

using orvane::test::Call;
using orvane::test::LoopbackAddress;
using orvane::test::MakeTempFolder;
using orvane::test::ToolProcess;
using orvane::test::WaitFor;
namespace tools = orvane::tools;

namespace {

// Each query of the reference dashboard ($instance as any), with its panel's title.
std::vector<std::pair<std::string, std::string>> DashboardQueries() {
    tools::Json dashboard;
    std::string error;
    EXPECT_TRUE(
        tools::Json::Parse(orvane::test::ReadFile(ORVANE_TEST_DASHBOARD), &dashboard, &error))
        << error;
    std::vector<std::pair<std::string, std::string>> queries;
    for (const tools::Json& panel : dashboard["panels"].items()) {
        EXPECT_NE(panel["fieldConfig"]["defaults"]["unit"].AsString(), "none")
            << panel["title"].AsString() << " has no unit";
        for (const tools::Json& target : panel["targets"].items()) {
            std::string expr = target["expr"].AsString();
            for (size_t at; (at = expr.find("$instance")) != std::string::npos;)
                expr.replace(at, 9, ".*");
            queries.emplace_back(expr, panel["title"].AsString());
        }
    }
    EXPECT_FALSE(queries.empty());
    return queries;
}

// The series Prometheus finds for `query` now.
std::vector<tools::Json> Series(const orvane::test::ServiceUrl& web, const std::string& query) {
    const tools::Json answer =
        Call(web, "GET", "/api/v1/query?query=" + orvane::test::EncodeQueryValue(query)).body;
    EXPECT_EQ(answer["status"].AsString(), "success") << query << ": " << answer.Write(2);
    return answer["data"]["result"].items();
}

// Prometheus' configuration in `folder`: one job a service, each with its token in a file,
// as the reference has it.
void WriteConfig(const std::string& folder, const std::vector<orvane::test::ServiceUrl>& services) {
    std::ofstream config(folder + "/prometheus.yml");
    config << "global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\nscrape_configs:\n";
    for (size_t i = 0; i < services.size(); ++i) {
        const std::string tokenFile = folder + "/service-" + std::to_string(i) + ".token";
        std::ofstream(tokenFile) << services[i].token;
        config << "  - job_name: orvane-log-" << i << "\n    authorization:\n"
               << "      credentials_file: " << tokenFile << "\n    static_configs:\n"
               << "      - targets: [\"" << services[i].host << ":" << services[i].port << "\"]\n";
    }
}

// The stall panel's time since the last sample of each logging module.
const std::string kStallQuery =
    "(time() - orvane_last_sample_timestamp_seconds{instance=~\".*\"}) and on (instance, run, "
    "module) (orvane_module_logging{instance=~\".*\"} == 1)";

}  // namespace

TEST(ServicePrometheus, ThreeServicesScrapedByPrometheus) {
    const std::string prometheus = orvane::test::FindProgram("ORVANE_PROMETHEUS", {"prometheus"});
    if (prometheus.empty()) GTEST_SKIP() << "no prometheus (scripts/setup.sh test installs it)";
    std::vector<std::unique_ptr<ToolProcess>> services;
    std::vector<orvane::test::ServiceUrl> endpoints;
    for (int i = 0; i < 3; ++i) {
        const std::string address = LoopbackAddress(i);
        services.push_back(std::make_unique<ToolProcess>(std::vector<std::string>{
            "serve", address + ":0", "--folder", MakeTempFolder("service-" + std::to_string(i)),
            "--modules", "1", "--embedded-address", address, "--token-file",
            MakeTempFolder("token-" + std::to_string(i)) + "/token"}));
        endpoints.push_back(orvane::test::WaitForUrl(*services.back(), "Serving runs on "));
        ASSERT_GT(endpoints.back().port, 0);
        const orvane::test::Reply started =
            Call(endpoints.back(), "POST", "/api/runs",
                 "{\"channels\": 2, \"rate\": 1000, \"modules\": [{\"address\": \"" + address +
                     "\", \"name\": \"module-" + std::to_string(i) + "\"}]}");
        ASSERT_EQ(started.status, 201) << started.text;
    }

    // Prometheus as the README's reference setup has it, with the three targets.
    const std::string folder = MakeTempFolder("prometheus");
    orvane::test::ServiceUrl web{LoopbackAddress(3), 0, ""};
    {
        orvane::test::Listener free(web.host);
        ASSERT_TRUE(free.ok());
        web.port = free.port();
    }
    WriteConfig(folder, endpoints);
    ToolProcess scraper(
        {"--config.file=" + folder + "/prometheus.yml", "--storage.tsdb.path=" + folder + "/data",
         "--web.listen-address=" + web.host + ":" + std::to_string(web.port)},
        false, 0, prometheus);

    // Every service's module, counting, in Prometheus.
    std::set<std::string> counting;
    const bool scraped = WaitFor(
        [&] {
            const tools::Json answer =
                Call(web, "GET", "/api/v1/query?query=orvane_samples_total").body;
            counting.clear();
            for (const tools::Json& series : answer["data"]["result"].items()) {
                const double value = std::atof(series["value"].items().size() == 2
                                                   ? series["value"].items()[1].AsString().c_str()
                                                   : "0");
                if (value > 0) counting.insert(series["metric"]["module"].AsString());
            }
            return counting.size() == 3;
        },
        120000);
    EXPECT_TRUE(scraped) << scraper.Stderr();
    EXPECT_EQ(counting, (std::set<std::string>{"module-0", "module-1", "module-2"}));
    const tools::Json up = Call(web, "GET", "/api/v1/query?query=up").body;
    EXPECT_EQ(up["data"]["result"].items().size(), 3u) << up.Write(2);

    // The dashboard's queries that find series while the runs log (the stall and disk
    // panels are of running modules); the rest are asked once the runs have ended.
    std::set<std::string> foundWhileLogging;
    EXPECT_TRUE(WaitFor(
        [&] {
            for (const auto& [query, panel] : DashboardQueries()) {
                if (!Series(web, query).empty()) foundWhileLogging.insert(query);
            }
            return foundWhileLogging.count(kStallQuery) > 0;
        },
        60000))
        << "the stall panel finds no logging module";
    for (size_t i = 0; i < services.size(); ++i) {
        const orvane::test::Reply stopped = Call(endpoints[i], "POST", "/api/runs/1/stop", "{}");
        EXPECT_EQ(stopped.status, 200) << stopped.text;
    }
    // Each module's loss, measured at its stop, reaches Prometheus: none was lost.
    std::set<std::string> measured;
    EXPECT_TRUE(WaitFor(
        [&] {
            const tools::Json answer =
                Call(web, "GET", "/api/v1/query?query=orvane_samples_lost_total").body;
            measured.clear();
            for (const tools::Json& series : answer["data"]["result"].items()) {
                if (series["value"].items().size() == 2 &&
                    series["value"].items()[1].AsString() == "0")
                    measured.insert(series["metric"]["module"].AsString());
            }
            return measured.size() == 3;
        },
        60000))
        << scraper.Stderr();
    // Every query of the reference dashboard finds the services' series, while their runs
    // logged or once they ended.
    for (const auto& [query, panel] : DashboardQueries()) {
        const bool found = foundWhileLogging.count(query) || !Series(web, query).empty();
        EXPECT_TRUE(found) << panel << ": " << query << " finds nothing";
    }
    for (auto& service : services) {
        service->Signal(SIGTERM);
        EXPECT_TRUE(service->Wait());
        EXPECT_EQ(service->exitCode(), 0) << service->Stderr();
    }
    scraper.Signal(SIGTERM);
    EXPECT_TRUE(scraper.Wait());
}
