// orvane-fleet-bench: a site of services joined through a real MQTT broker (mosquitto, a
// process of its own on loopback). It measures the start skew of a fleet run, the time
// between the first samples of the earliest and the latest of 3 hosts x 4 modules, beside the
// same 12 modules started by one service; and the round trip of a fleet marker (one marker
// asked of every host at once over the broker, until the last answered) beside a marker over
// one service's HTTP API. The figures are printed, never judged: the tests hold the
// behaviour. With --figures it prints a line per figure for the benchmarks' table
// (docs/benchmarks.md); --quick takes fewer markers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/service/probe_http.h"
#include "bench/stats.h"
#include "platform/programs.h"
#include "tools/base/json.h"
#include "tools/fleet/fleet_client.h"

namespace fs = std::filesystem;
using orvane::tools::Json;

namespace orvane::bench {

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kHosts = 3;
constexpr int kModulesPerHost = 4;
constexpr const char* kSubnet = "127.0.79.";
constexpr int kCpuWindowMs = 5000;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Waits up to `seconds` for `needle` in the file; the file's text after it, or "".
std::string WaitForText(const std::string& path, const std::string& needle, int seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
        const std::string text = ReadText(path);
        const size_t at = text.find(needle);
        if (at != std::string::npos) return text.substr(at + needle.size());
        platform::SleepMs(50);
    }
    return "";
}

// "2027-01-04T16:43:18.589368+00:00" as seconds since 1970 (UTC); -1 when not one.
double UtcSeconds(const std::string& text) {
    std::tm parts{};
    std::istringstream in(text);
    in >> std::get_time(&parts, "%Y-%m-%dT%H:%M:%S");
    if (in.fail()) return -1;
    double fraction = 0;
    if (in.peek() == '.') in >> fraction;
    return static_cast<double>(timegm(&parts)) + fraction;
}

// Milliseconds between the earliest and the latest first sample of the summaries' modules.
double StartSkewMs(const std::vector<Json>& summaries, int* modules) {
    double first = 0, last = 0;
    *modules = 0;
    for (const Json& summary : summaries) {
        for (const Json& module : summary["modules"].items()) {
            const double at = UtcSeconds(module["first_sample_time"].AsString());
            if (at < 0) continue;
            first = *modules == 0 ? at : std::min(first, at);
            last = *modules == 0 ? at : std::max(last, at);
            ++*modules;
        }
    }
    return (last - first) * 1000.0;
}

struct Site {
    fs::path folder;
    std::string mosquitto, tool, url;
    std::unique_ptr<platform::ChildProcess> broker;
    std::vector<std::unique_ptr<platform::ChildProcess>> services;
};

// A port that was free on `host` a moment ago (the system's choice for a bind to port 0).
int FreePort(const std::string& host) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    socklen_t size = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0) ::close(fd);
    return port;
}

bool StartBroker(Site* site) {
    const std::string host = std::string(kSubnet) + "1";
    const int port = FreePort(host);
    const std::string config = (site->folder / "mosquitto.conf").string();
    std::ofstream(config)
        << "user root\npersistence false\nlog_dest stderr\nlog_type notice\n"
           "log_type information\nper_listener_settings false\nset_tcp_nodelay true\n"
           "listener "
        << port << " " << host << "\nallow_anonymous true\n";
    const std::string log = (site->folder / "mosquitto.log").string();
    site->broker = std::make_unique<platform::ChildProcess>(
        site->mosquitto, std::vector<std::string>{"-c", config}, log, log);
    site->url = "mqtt://" + host + ":" + std::to_string(port);
    return !WaitForText(log, "running", 20).empty() ||
           !WaitForText(log, "listen socket", 1).empty();
}

// orvane-log serve on address `at` with `modules` simulated modules from `first`; with a
// host name it joins the broker. Its port, 0 when it did not start.
int StartService(Site* site, const std::string& name, const std::string& at, int modules,
                 const std::string& first, bool broker) {
    std::vector<std::string> args = {"serve",
                                     at + ":0",
                                     "--folder",
                                     (site->folder / name).string(),
                                     "--modules",
                                     std::to_string(modules),
                                     "--embedded-address",
                                     first,
                                     "--no-token"};
    if (broker) args.insert(args.end(), {"--broker", site->url, "--host-name", name});
    const std::string out = (site->folder / (name + ".out")).string();
    site->services.push_back(std::make_unique<platform::ChildProcess>(site->tool, args, out, out));
    const std::string after = WaitForText(out, "Serving runs on http://" + at + ":", 30);
    return after.empty() ? 0 : std::atoi(after.c_str());
}

std::string ModulesJson(int first, int count) {
    std::string list;
    for (int i = 0; i < count; ++i) {
        list += std::string(i ? ", " : "") + "{\"address\": \"" + kSubnet +
                std::to_string(first + i) + "\", \"name\": \"m" + std::to_string(i) + "\"}";
    }
    return "{\"channels\": 2, \"rate\": 1000, \"modules\": [" + list + "]}";
}

// The CPU seconds process `pid` has used (user and system), from /proc/PID/stat.
double CpuSecondsOf(long pid) {
    std::istringstream fields(ReadText("/proc/" + std::to_string(pid) + "/stat"));
    std::string field;
    // After "pid (name)" come the state and 10 more fields, then utime and stime (ticks).
    std::getline(fields, field, ')');
    double user = 0, system = 0;
    for (int i = 0; i < 11 && fields >> field;) ++i;
    fields >> user >> system;
    return (user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The CPU each group of processes uses over the same `ms` of quiet logging, in % of one core.
std::vector<double> CpuPercent(const std::vector<std::vector<long>>& groups, int ms) {
    const auto sum = [](const std::vector<long>& pids) {
        double seconds = 0;
        for (long pid : pids) seconds += CpuSecondsOf(pid);
        return seconds;
    };
    std::vector<double> before;
    for (const auto& pids : groups) before.push_back(sum(pids));
    platform::SleepMs(ms);
    std::vector<double> percent;
    for (size_t i = 0; i < groups.size(); ++i)
        percent.push_back((sum(groups[i]) - before[i]) * 100000.0 / ms);
    return percent;
}

struct FleetFigures {
    double skewMs = 0;
    double serviceCpu = 0;  // % of a core, every service together
    double brokerCpu = 0;
    int modules = 0;
    std::vector<double> markers;  // ms, every host answered
    int failed = 0;
};

// The runs' ids by host, once every host is online with a running run.
std::vector<std::pair<std::string, std::string>> RunningRuns(tools::fleet::FleetClient& client) {
    for (int i = 0; i < 600; ++i) {
        std::vector<std::pair<std::string, std::string>> runs;
        for (const auto& [host, state] : client.States()) {
            for (const Json& run : state["runs"].items()) {
                if (run["state"].AsString() == "running")
                    runs.emplace_back(host, run["id"].AsString());
            }
        }
        if (runs.size() == static_cast<size_t>(kHosts)) return runs;
        platform::SleepMs(50);
    }
    return {};
}

// One marker asked of every host at once, `count` times: the milliseconds until the last
// host answered, each time.
void TimeFleetMarkers(tools::fleet::FleetClient& client, int count, FleetFigures* figures) {
    const auto runs = RunningRuns(client);
    if (runs.empty()) {
        ++figures->failed;
        return;
    }
    for (int i = 0; i < count; ++i) {
        const Clock::time_point start = Clock::now();
        std::vector<std::thread> asks;
        std::vector<int> statuses(runs.size());
        for (size_t h = 0; h < runs.size(); ++h) {
            asks.emplace_back([&, h] {
                statuses[h] =
                    static_cast<int>(client
                                         .Ask(runs[h].first, "runs/" + runs[h].second + "/markers",
                                              "{\"text\": \"bench\"}", "", 30000)["status"]
                                         .AsInteger());
            });
        }
        for (std::thread& ask : asks) ask.join();
        figures->markers.push_back(MillisecondsSince(start));
        for (int status : statuses) figures->failed += status == 201 ? 0 : 1;
    }
}

// A fleet run of 3 hosts x 4 modules through orvane-log fleet, markers over the broker
// while it goes, then Ctrl-C (which stops every host) and the fleet metadata's summaries.
FleetFigures MeasureFleet(Site* site, int markers) {
    FleetFigures figures;
    std::string hosts;
    for (int h = 0; h < kHosts; ++h) {
        const std::string name = "h" + std::to_string(h);
        const int first = 10 + h * kModulesPerHost;
        if (StartService(site, name, kSubnet + std::to_string(2 + h), kModulesPerHost,
                         kSubnet + std::to_string(first), true) == 0) {
            ++figures.failed;
            return figures;
        }
        hosts +=
            std::string(h ? ", " : "") + "\"" + name + "\": " + ModulesJson(first, kModulesPerHost);
    }
    const std::string file = (site->folder / "fleet.json").string();
    std::ofstream(file) << "{\"hosts\": {" << hosts << "}}";
    const std::string out = (site->folder / "fleet.out").string();
    platform::ChildProcess run(site->tool,
                               {"fleet", "run", file, "--broker", site->url, "--no-token",
                                "--folder", site->folder.string(), "--wait", "3"},
                               out, out);
    tools::fleet::FleetClient client;
    tools::fleet::BrokerOptions options;
    options.url = site->url;
    std::string error;
    if (WaitForText(out, "Fleet run: ", 60).empty() || !client.Connect(options, 10000, &error)) {
        ++figures.failed;
        return figures;
    }
    platform::SleepMs(2000);
    std::vector<long> services;
    for (const auto& service : site->services) services.push_back(service->ProcessId());
    const std::vector<double> cpu =
        CpuPercent({services, {site->broker->ProcessId()}}, kCpuWindowMs);
    figures.serviceCpu = cpu[0];
    figures.brokerCpu = cpu[1];
    TimeFleetMarkers(client, markers, &figures);
    run.Interrupt();
    run.Wait(120000);
    const std::string after = WaitForText(out, "metadata ", 5);
    Json metadata;
    if (after.empty() ||
        !Json::Parse(ReadText(after.substr(0, after.find(' '))), &metadata, &error)) {
        ++figures.failed;
        return figures;
    }
    std::vector<Json> summaries;
    for (const Json& host : metadata["hosts"].items()) summaries.push_back(host["summary"]);
    figures.skewMs = StartSkewMs(summaries, &figures.modules);
    return figures;
}

// The same 12 modules started by one service over HTTP, markers over its API meanwhile.
FleetFigures MeasureOneService(Site* site, int markers) {
    FleetFigures figures;
    const int modules = kHosts * kModulesPerHost;
    const std::string at = std::string(kSubnet) + "5";
    const int port = StartService(site, "single", at, modules, kSubnet + std::string("40"), false);
    const ProbeAnswer started =
        port > 0 ? ProbeRequest(at, port, "POST", "/api/runs", ModulesJson(40, modules))
                 : ProbeAnswer{};
    Json body;
    std::string error;
    if (started.status != 201 || !Json::Parse(started.body, &body, &error)) {
        ++figures.failed;
        return figures;
    }
    const std::string id = body["id"].AsString();
    platform::SleepMs(2000);
    figures.serviceCpu = CpuPercent({{site->services.back()->ProcessId()}}, kCpuWindowMs)[0];
    for (int i = 0; i < markers; ++i) {
        const Clock::time_point start = Clock::now();
        const int status =
            ProbeRequest(at, port, "POST", "/api/runs/" + id + "/markers", "{\"text\": \"bench\"}")
                .status;
        figures.markers.push_back(MillisecondsSince(start));
        figures.failed += status == 201 ? 0 : 1;
    }
    const ProbeAnswer stopped = ProbeRequest(at, port, "POST", "/api/runs/" + id + "/stop", "{}");
    if (stopped.status != 200 || !Json::Parse(stopped.body, &body, &error)) {
        ++figures.failed;
        return figures;
    }
    figures.skewMs = StartSkewMs({body}, &figures.modules);
    return figures;
}

constexpr const char* kWhat = "A fleet of 3 services x 4 modules through a local mosquitto";

void PrintFigure(const std::string& name, double baseline, double result,
                 const std::string& notes) {
    std::printf("figure\tfleet: %s\t%s\t%.2f\t%.2f\t%.2f\t%s\n", name.c_str(), kWhat, baseline,
                result, baseline > 0 ? result / baseline : 0.0, notes.c_str());
}

}  // namespace

int RunFleetBench(Site* site, int markers, bool figures) {
    fs::create_directories(site->folder);
    if (!StartBroker(site)) {
        std::fprintf(stderr, "orvane-fleet-bench: mosquitto did not start (%s)\n",
                     site->folder.c_str());
        return 1;
    }
    const FleetFigures fleet = MeasureFleet(site, markers);
    const FleetFigures one = MeasureOneService(site, markers);
    for (auto& service : site->services) {
        service->Terminate();
        service->Wait(60000);
    }
    site->broker->Terminate();
    site->broker->Wait(20000);
    std::printf(
        "Fleet: %d modules began within %.1f ms of each other (one service, %d modules: "
        "%.1f ms)\n",
        fleet.modules, fleet.skewMs, one.modules, one.skewMs);
    std::printf(
        "Markers: over the broker to %d hosts p50 %.2f ms p99 %.2f ms; over HTTP to one "
        "service p50 %.2f ms p99 %.2f ms; %d failed\n",
        kHosts, Median(fleet.markers), Percentile(fleet.markers, 0.99), Median(one.markers),
        Percentile(one.markers, 0.99), fleet.failed + one.failed);
    std::printf(
        "CPU while logging: the 3 services %.1f %% of a core (one service of 12 modules "
        "without the broker: %.1f %%), the broker %.1f %%\n",
        fleet.serviceCpu, one.serviceCpu, fleet.brokerCpu);
    if (figures) {
        PrintFigure("services' CPU for 12 modules (% of a core)", one.serviceCpu, fleet.serviceCpu,
                    "one service without the broker against 3 with it and its previews; goal "
                    "<= 1.1x per host");
        std::printf(
            "figure\tfleet: broker's CPU for 12 modules (%% of a core)\t%s\t-\t%.2f\t-\t"
            "mosquitto with 3 services' states, events and previews\n",
            kWhat, fleet.brokerCpu);
        PrintFigure("start skew, first samples of 12 modules (ms)", one.skewMs, fleet.skewMs,
                    "one service's 12 against 3 hosts' x 4 started by fleet run");
        PrintFigure("marker round trip, 99th percentile (ms)", Percentile(one.markers, 0.99),
                    Percentile(fleet.markers, 0.99),
                    "HTTP to one service against the broker to 3 hosts at once");
    }
    const bool whole =
        fleet.modules == kHosts * kModulesPerHost && one.modules == kHosts * kModulesPerHost;
    std::error_code ignored;
    fs::remove_all(site->folder, ignored);
    return fleet.failed + one.failed == 0 && whole ? 0 : 1;
}

}  // namespace orvane::bench

// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
    const char* build = std::getenv("ORVANE_BUILD_DIR");
    orvane::bench::Site site;
    site.tool = build != nullptr ? std::string(build) + "/tools/orvane-log" : ORVANE_TOOL_PROGRAM;
    site.mosquitto = "/usr/sbin/mosquitto";
    int markers = 200;
    bool quick = false, figures = false;
    CLI::App app{"A fleet of services through a local MQTT broker: start skew, marker round trip"};
    app.add_option("--tool", site.tool, "the orvane-log to run")->capture_default_str();
    app.add_option("--mosquitto", site.mosquitto, "the broker to run")->capture_default_str();
    app.add_option("--markers", markers, "fleet markers timed")
        ->check(CLI::Range(1, 100000))
        ->capture_default_str();
    app.add_flag("--quick", quick, "short settings: 30 markers");
    app.add_flag("--figures", figures, "a line per figure, for the benchmarks' table");
    CLI11_PARSE(app, argc, argv);
    site.folder = fs::temp_directory_path() /
                  ("orvane-fleet-bench-" + std::to_string(orvane::platform::ProcessId()));
    return orvane::bench::RunFleetBench(&site, quick ? 30 : markers, figures);
}
