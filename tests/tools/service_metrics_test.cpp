// The service's /metrics tells Prometheus what a run's live view tells it about each module:
// the stall, the last sample's time, the disk's free room and runway, and the write queue,
// a sample per module of each run (labelled run and module), of the same type as the live
// view's, and with the same values where both know them.
#include <gtest/gtest.h>
#include <signal.h>

#include <ctime>
#include <map>
#include <regex>
#include <sstream>

#include "live_view_support.h"
#include "service_support.h"
#include "sim_modules.h"
#include "support/test_support.h"
#include "tool_process.h"

using orvane::test::Call;
using orvane::test::LoopbackAddress;
using orvane::test::MakeTempFolder;
using orvane::test::ToolProcess;
using orvane::test::WaitFor;

namespace {

// The families every module of a run has while it logs, in the live view and the service.
const char* const kModuleFamilies[] = {
    "orvane_run_stalled",           "orvane_last_sample_timestamp_seconds",
    "orvane_disk_free_bytes",       "orvane_disk_runway_seconds",
    "orvane_write_queue_bytes",     "orvane_write_queue_size_bytes",
    "orvane_slowest_write_seconds",
};

struct Exposition {
    std::map<std::string, std::string> types;                 // family -> its TYPE
    std::map<std::string, std::vector<std::string>> samples;  // family -> its sample lines
};

Exposition Parse(const std::string& text) {
    Exposition out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        static const std::regex type("# TYPE ([a-z_]+) ([a-z]+)");
        static const std::regex sample("([a-z_]+)(\\{[^}]*\\})? (.+)");
        if (std::regex_match(line, match, type)) {
            out.types[match[1]] = match[2];
        } else if (line[0] != '#' && std::regex_match(line, match, sample)) {
            out.samples[match[1]].push_back(line);
        }
    }
    return out;
}

double ValueOf(const std::string& sample) {
    return std::atof(sample.substr(sample.rfind(' ') + 1).c_str());
}

}  // namespace

TEST(ServiceMetrics, EveryModuleHasTheLiveViewsHealthFamilies) {
    // A live view's families, from a run of its own.
    auto live = orvane::test::StartLiveRun(
        {"run", "--embedded-address", LoopbackAddress(0), "--folder", MakeTempFolder("live"),
         "--channels", "2", "--rate", "1000", "--serve", LoopbackAddress(1) + ":0"});
    ASSERT_GT(live.url.port, 0);
    Exposition view;
    ASSERT_TRUE(WaitFor(
        [&] {
            view = Parse(orvane::test::LiveGet(live.url, "/metrics").body);
            return view.samples.count("orvane_last_sample_timestamp_seconds") &&
                   view.samples.count("orvane_disk_runway_seconds");
        },
        60000));
    live.tool->Signal(SIGINT);
    EXPECT_TRUE(live.tool->Wait(60000));

    // A service's run of two modules.
    auto left = orvane::test::StartSimModule(LoopbackAddress(2));
    auto right = orvane::test::StartSimModule(LoopbackAddress(3));
    ToolProcess tool({"serve", LoopbackAddress(4) + ":0", "--folder", MakeTempFolder("service")});
    const orvane::test::ServiceUrl service = orvane::test::WaitForUrl(tool, "Serving runs on ");
    ASSERT_GT(service.port, 0);
    const orvane::test::Reply started =
        Call(service, "POST", "/api/runs",
             "{\"channels\": 2, \"rate\": 1000, \"modules\": [{\"address\": \"" +
                 LoopbackAddress(2) + "\", \"name\": \"left\"}, {\"address\": \"" +
                 LoopbackAddress(3) + "\", \"name\": \"right\"}]}");
    ASSERT_EQ(started.status, 201) << started.text;
    Exposition metrics;
    // A sample for each module of the run, by its labels.
    const auto everyModule = [&](const char* family) {
        for (const char* module : {"left", "right"}) {
            bool found = false;
            for (const std::string& sample : metrics.samples[family]) {
                found = found || (sample.find("run=\"1\"") != std::string::npos &&
                                  sample.find("module=\"" + std::string(module) + "\"") !=
                                      std::string::npos);
            }
            if (!found) return false;
        }
        return true;
    };
    const bool complete = WaitFor(
        [&] {
            metrics = Parse(Call(service, "GET", "/metrics").text);
            for (const char* family : kModuleFamilies) {
                if (!everyModule(family)) return false;
            }
            return true;
        },
        60000);
    EXPECT_TRUE(complete) << Call(service, "GET", "/metrics").text;
    for (const char* family : kModuleFamilies) {
        EXPECT_TRUE(everyModule(family)) << family;
        EXPECT_EQ(metrics.types[family], view.types[family]) << family;
        EXPECT_FALSE(view.types[family].empty()) << family << " is not the live view's";
    }
    // The values say what they should: modules that receive are not stalled, their last
    // sample is of the last minute, and the disk has room for them.
    const double now = static_cast<double>(std::time(nullptr));
    for (const std::string& sample : metrics.samples["orvane_run_stalled"])
        EXPECT_EQ(ValueOf(sample), 0) << sample;
    for (const std::string& sample : metrics.samples["orvane_last_sample_timestamp_seconds"]) {
        EXPECT_GT(ValueOf(sample), now - 60) << sample;
        EXPECT_LT(ValueOf(sample), now + 60) << sample;
    }
    for (const std::string& sample : metrics.samples["orvane_disk_free_bytes"])
        EXPECT_GT(ValueOf(sample), 0) << sample;
    for (const std::string& sample : metrics.samples["orvane_disk_runway_seconds"])
        EXPECT_GT(ValueOf(sample), 0) << sample;

    EXPECT_EQ(Call(service, "POST", "/api/runs/1/stop").status, 200);
    tool.Signal(SIGTERM);
    EXPECT_TRUE(tool.Wait());
    EXPECT_EQ(tool.exitCode(), 0) << tool.Stderr();
}
