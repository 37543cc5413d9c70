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

namespace {}  // namespace

TEST(ServicePrometheus, ThreeServicesScrapedByPrometheus) {
    const std::string prometheus = orvane::test::FindProgram("ORVANE_PROMETHEUS", {"prometheus"});
    if (prometheus.empty()) GTEST_SKIP() << "no prometheus (scripts/setup.sh test installs it)";
    std::vector<std::unique_ptr<ToolProcess>> services;
    std::vector<orvane::test::ServiceUrl> endpoints;
    for (int i = 0; i < 3; ++i) {
        const std::string address = LoopbackAddress(i);
        services.push_back(std::make_unique<ToolProcess>(std::vector<std::string>{
            "serve", address + ":0", "--folder", MakeTempFolder("service-" + std::to_string(i)),
            "--modules", "1", "--embedded-address", address}));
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
    {
        std::ofstream config(folder + "/prometheus.yml");
        config << "global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\nscrape_configs:\n"
                  "  - job_name: orvane-log\n    static_configs:\n      - targets: [";
        for (size_t i = 0; i < endpoints.size(); ++i) {
            config << (i ? ", " : "") << "\"" << endpoints[i].host << ":" << endpoints[i].port
                   << "\"";
        }
        config << "]\n";
    }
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
    // Every query of the reference dashboard finds the services' series.
    tools::Json dashboard;
    std::string error;
    ASSERT_TRUE(
        tools::Json::Parse(orvane::test::ReadFile(ORVANE_TEST_DASHBOARD), &dashboard, &error))
        << error;
    ASSERT_FALSE(dashboard["panels"].items().empty());
    for (const tools::Json& panel : dashboard["panels"].items()) {
        for (const tools::Json& target : panel["targets"].items()) {
            std::string expr = target["expr"].AsString();
            for (size_t at; (at = expr.find("$instance")) != std::string::npos;)
                expr.replace(at, 9, ".*");
            const tools::Json answer =
                Call(web, "GET", "/api/v1/query?query=" + orvane::test::EncodeQueryValue(expr))
                    .body;
            EXPECT_EQ(answer["status"].AsString(), "success") << expr << ": " << answer.Write(2);
            EXPECT_FALSE(answer["data"]["result"].items().empty())
                << panel["title"].AsString() << ": " << expr << " finds nothing";
        }
    }
    for (auto& service : services) {
        service->Signal(SIGTERM);
        EXPECT_TRUE(service->Wait());
        EXPECT_EQ(service->exitCode(), 0) << service->Stderr();
    }
    scraper.Signal(SIGTERM);
    EXPECT_TRUE(scraper.Wait());
}
