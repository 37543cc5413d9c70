// The catalog following the lab's broker, on both engines: a run started while it follows is
// in the catalog, ended with its files, from the services' events alone (no periodic
// reconcile within the test), and a run that ended while the broker was away is found by the
// reconcile that follows the catalog's reconnection.
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "catalog_engines.h"
#include "fleet_support.h"
#include "service_support.h"
#include "support/test_support.h"
#include "tool_process.h"
#include "tools/catalog/sql_database.h"

namespace catalog = orvane::tools::catalog;
using orvane::test::Call;
using orvane::test::LoopbackAddress;
using orvane::test::ToolProcess;
using orvane::test::WaitFor;

namespace {

const std::string kToken = "catalog-follows-0123456789";

class CatalogBrokerTest : public ::testing::TestWithParam<const char*> {};

// The run's state and files in the catalog ("" and 0 when it has none).
std::pair<std::string, int> InCatalog(const std::string& db, const std::string& service,
                                      const std::string& id) {
    std::string error;
    auto database = catalog::OpenDatabase(db, &error);
    if (!database) return {"", 0};
    std::vector<catalog::SqlRow> rows;
    if (!database->Query("SELECT r.state, (SELECT COUNT(*) FROM files f WHERE f.service = "
                         "r.service AND f.run_id = r.run_id AND f.sha256 IS NOT NULL) FROM runs r "
                         "WHERE r.service = $1 AND r.run_id = $2",
                         {catalog::SqlValue::Text(service), catalog::SqlValue::Text(id)}, &rows,
                         &error) ||
        rows.empty()) {
        return {"", 0};
    }
    return {rows[0][0].value_or(""), std::atoi(rows[0][1].value_or("0").c_str())};
}

std::string RunOnce(const orvane::test::ServiceUrl& service, const std::string& module) {
    const auto started = Call(service, "POST", "/api/runs",
                              "{\"seconds\": 1, \"channels\": 2, \"modules\": [{\"address\": \"" +
                                  module + "\", \"name\": \"m\"}]}");
    EXPECT_EQ(started.status, 201) << started.text;
    std::string id = started.body["id"].AsString();
    EXPECT_TRUE(WaitFor(
        [&] { return Call(service, "GET", "/api/runs/" + id).body["state"].AsString() == "ended"; },
        60000));
    return id;
}

}  // namespace

TEST_P(CatalogBrokerTest, EventsBringRunsInAndTheReconnectionFillsTheGap) {
    if (orvane::test::MosquittoProgram().empty()) GTEST_SKIP() << "mosquitto is not installed";
    orvane::test::CatalogEngine engine(GetParam());
    if (!engine.ok()) GTEST_SKIP() << engine.error();
    orvane::test::Broker broker(LoopbackAddress(0));
    ASSERT_TRUE(broker.Start()) << broker.Log();
    orvane::test::FleetService service = orvane::test::StartFleetService(
        broker.Url(), LoopbackAddress(0) + ":0", LoopbackAddress(1), "hall1", kToken);
    ASSERT_GT(service.port, 0);
    const std::string url = "http://" + service.host + ":" + std::to_string(service.port);

    ToolProcess follower({"catalog", "--db", engine.db(), "--service", url + "#lab/hall1",
                          "--token", kToken, "--broker", broker.Url(), "--reconcile-seconds",
                          "3600"});
    ASSERT_TRUE(WaitFor(
        [&] { return follower.Stdout().find("Following 1 services") != std::string::npos; }, 30000))
        << follower.Stderr();
    // Once connected and reconciled, only the events can bring a run in.
    ASSERT_TRUE(WaitFor(
        [&] { return follower.Stdout().find("Connected to the broker: ") != std::string::npos; },
        30000))
        << follower.Stderr();
    const std::string first = RunOnce(service, LoopbackAddress(1));
    EXPECT_TRUE(WaitFor(
        [&] {
            return InCatalog(engine.db(), url, first) == std::make_pair(std::string("ended"), 1);
        },
        30000))
        << follower.Stderr();

    // A run that begins and ends while the broker is away: its events are lost to the
    // catalog, and the reconcile after its reconnection finds it.
    broker.Kill();
    const std::string second = RunOnce(service, LoopbackAddress(1));
    ASSERT_TRUE(broker.Start()) << broker.Log();
    EXPECT_TRUE(WaitFor(
        [&] {
            return InCatalog(engine.db(), url, second) == std::make_pair(std::string("ended"), 1);
        },
        60000))
        << follower.Stderr();

    follower.Signal(SIGTERM);
    ASSERT_TRUE(follower.Wait(30000));
    EXPECT_EQ(follower.exitCode(), 0) << follower.Stderr();
}

INSTANTIATE_TEST_SUITE_P(Engines, CatalogBrokerTest,
                         ::testing::ValuesIn(orvane::test::kCatalogEngines),
                         [](const auto& info) { return std::string(info.param); });
