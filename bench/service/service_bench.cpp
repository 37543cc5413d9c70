// orvane-service-bench: how the service (orvane-log serve, a process of its own) answers
// its status reads while starts wait on modules that accept and never answer. It measures
// GET /metrics, GET /api/runs and a marker on a running run, first quiet and then with
// `--starts` starts waiting on silent modules, and prints the median and 99th percentile
// of each beside each other; then how long one silent start takes alone and four at once.
// The figures are printed, never judged: the tests hold the behaviour. With --figures it
// prints a line per figure for the benchmarks' table (docs/benchmarks.md); --quick takes
// fewer rounds.
#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "bench/service/probe_http.h"
#include "bench/stats.h"
#include "platform/programs.h"
#include "sim/sim.h"

namespace fs = std::filesystem;

namespace orvane::bench {

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Service {
    std::string host;
    int port = 0;
    ProbeAnswer Ask(const std::string& method, const std::string& path,
                    const std::string& body = "") const {
        return ProbeRequest(host, port, method, path, body);
    }
};

// The port of "Serving runs on http://HOST:PORT/" in the service's output, 0 when it does
// not come within 30 s.
int WaitForPort(const std::string& outPath, const std::string& host) {
    const std::string label = "Serving runs on http://" + host + ":";
    for (int i = 0; i < 600; ++i) {
        std::ifstream in(outPath);
        std::stringstream text;
        text << in.rdbuf();
        const size_t at = text.str().find(label);
        if (at != std::string::npos) return std::atoi(text.str().c_str() + at + label.size());
        platform::SleepMs(50);
    }
    return 0;
}

std::string ModuleBody(const sim::Module& module) {
    return "{\"channels\": 2, \"rate\": 1000, \"modules\": [{\"address\": \"" +
           module.options().address + "\", \"name\": \"m" +
           std::to_string(module.options().commandPort) +
           "\", \"command_port\": " + std::to_string(module.options().commandPort) +
           ", \"data_port\": " + std::to_string(module.options().dataPort) + "}]}";
}

// The id in a run's answer ("id": "7"), or "".
std::string IdOf(const std::string& body) {
    const std::string key = "\"id\": \"";
    const size_t at = body.find(key);
    if (at == std::string::npos) return "";
    const size_t end = body.find('"', at + key.size());
    return body.substr(at + key.size(), end - at - key.size());
}

struct Reads {
    std::vector<double> metrics, list, marker;
    int failed = 0;
};

Reads MeasureReads(const Service& service, const std::string& id, int rounds) {
    Reads reads;
    const auto time = [&](std::vector<double>* into, int status,
                          const std::function<ProbeAnswer()>& call) {
        const Clock::time_point start = Clock::now();
        if (call().status != status) ++reads.failed;
        into->push_back(MillisecondsSince(start));
    };
    for (int i = 0; i < rounds; ++i) {
        time(&reads.metrics, 200, [&] { return service.Ask("GET", "/metrics"); });
        time(&reads.list, 200, [&] { return service.Ask("GET", "/api/runs"); });
        time(&reads.marker, 201, [&] {
            return service.Ask("POST", "/api/runs/" + id + "/markers", "{\"text\": \"probe\"}");
        });
    }
    return reads;
}

// Starts on the silent modules, each from a thread of its own; the milliseconds until the
// last answered.
struct SilentStarts {
    std::vector<std::thread> threads;
    std::atomic<int> answered{0};
    Clock::time_point start = Clock::now();
    std::atomic<double> lastMs{0.0};

    SilentStarts(const Service& service, const std::vector<std::unique_ptr<sim::Module>>& modules,
                 size_t first, size_t count) {
        for (size_t i = first; i < first + count; ++i) {
            const std::string body = ModuleBody(*modules[i]);
            threads.emplace_back([this, service, body] {
                service.Ask("POST", "/api/runs", body);
                ++answered;
                lastMs = std::max(lastMs.load(), MillisecondsSince(start));
            });
        }
    }
    double Join() {
        for (std::thread& thread : threads) thread.join();
        return lastMs.load();
    }
};

void PrintRow(const char* what, const std::vector<double>& quiet,
              const std::vector<double>& loaded) {
    std::printf("| %-34s | %9.2f | %9.2f | %9.2f | %9.2f |\n", what, Median(quiet),
                Percentile(quiet, 0.99), Median(loaded), Percentile(loaded, 0.99));
}

constexpr const char* kWhat = "The service while 16 starts wait on silent modules";

// One line of the benchmarks' table: figure, name, what, baseline, result, ratio, notes.
void PrintFigure(const std::string& name, double baseline, double result,
                 const std::string& notes) {
    std::printf("figure\tservice: %s\t%s\t%.2f\t%.2f\t%.2f\t%s\n", name.c_str(), kWhat, baseline,
                result, baseline > 0 ? result / baseline : 0.0, notes.c_str());
}

void PrintFigures(const char* read, const std::vector<double>& quiet,
                  const std::vector<double>& loaded, int starts) {
    const std::string waiting = "quiet against " + std::to_string(starts) + " starts waiting";
    PrintFigure(std::string(read) + ", median (ms)", Median(quiet), Median(loaded), waiting);
    PrintFigure(std::string(read) + ", 99th percentile (ms)", Percentile(quiet, 0.99),
                Percentile(loaded, 0.99), waiting + "; target under 50 ms");
}

}  // namespace

int RunServiceBench(const std::string& tool, int starts, int rounds, bool figures) {
    const std::string host = "127.0.77.1", modules = "127.0.77.2";
    const fs::path folder = fs::temp_directory_path() /
                            ("orvane-service-bench-" + std::to_string(platform::ProcessId()));
    fs::create_directories(folder);
    sim::Options options;
    options.address = modules;
    options.commandPort = 0;
    options.dataPort = 0;
    sim::Module logging(options);
    std::vector<std::unique_ptr<sim::Module>> silent;
    for (int i = 0; i < starts + 5; ++i) {
        silent.push_back(std::make_unique<sim::Module>(options));
        silent.back()->SetSilent(true);
        if (!silent.back()->Start()) return 1;
    }
    if (!logging.Start()) return 1;
    // On loopback of its own and without the token (the probe times the reads, not the
    // gate), allowed to reach the modules' ports, which are the system's choice.
    std::vector<std::string> args = {"serve", host + ":0", "--folder", (folder / "runs").string(),
                                     "--no-token"};
    auto allow = [&](const sim::Module& module) {
        for (int port : {module.options().commandPort, module.options().dataPort}) {
            args.emplace_back("--allow-module");
            args.push_back(module.options().address + ":" + std::to_string(port));
        }
    };
    allow(logging);
    for (const auto& module : silent) allow(*module);
    const std::string out = (folder / "serve.out").string();
    platform::ChildProcess serve(tool, args, out, out);
    Service service{host, WaitForPort(out, host)};
    if (service.port == 0) {
        std::fprintf(stderr, "orvane-service-bench: the service or a module did not start (%s)\n",
                     out.c_str());
        return 1;
    }
    const std::string id = IdOf(service.Ask("POST", "/api/runs", ModuleBody(logging)).body);
    const Reads quiet = MeasureReads(service, id, rounds);
    SilentStarts waiting(service, silent, 5, static_cast<size_t>(starts));
    platform::SleepMs(300);  // every start has its run and waits on its module
    const Reads loaded = MeasureReads(service, id, rounds);
    const int answeredMeanwhile = waiting.answered.load();
    waiting.Join();

    const Clock::time_point alone = Clock::now();
    service.Ask("POST", "/api/runs", ModuleBody(*silent[0]));
    const double oneMs = MillisecondsSince(alone);
    SilentStarts four(service, silent, 1, 4);
    const double fourMs = four.Join();
    service.Ask("POST", "/api/runs/" + id + "/stop", "{}");
    serve.Terminate();
    serve.Wait(60000);

    std::printf(
        "Service probe: %d rounds of each read, quiet and while %d starts wait on "
        "silent modules (%d answered meanwhile); %d reads failed\n\n",
        rounds, starts, answeredMeanwhile, quiet.failed + loaded.failed);
    std::printf("| %-34s | %9s | %9s | %9s | %9s |\n", "read (ms)", "quiet p50", "quiet p99",
                "waits p50", "waits p99");
    std::printf("|%s|----------:|----------:|----------:|----------:|\n",
                std::string(36, '-').c_str());
    PrintRow("GET /metrics", quiet.metrics, loaded.metrics);
    PrintRow("GET /api/runs", quiet.list, loaded.list);
    PrintRow("POST /api/runs/ID/markers", quiet.marker, loaded.marker);
    std::printf("\nSilent starts: one alone %.0f ms, four at once %.0f ms (%.2f times one)\n",
                oneMs, fourMs, oneMs > 0 ? fourMs / oneMs : 0.0);
    if (figures) {
        PrintFigures("GET /metrics", quiet.metrics, loaded.metrics, starts);
        PrintFigures("GET /api/runs", quiet.list, loaded.list, starts);
        PrintFigures("a marker on a running run", quiet.marker, loaded.marker, starts);
        PrintFigure("four silent starts at once (ms)", oneMs, fourMs,
                    "against one alone; one after the other would be 4");
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return quiet.failed + loaded.failed == 0 ? 0 : 1;
}

}  // namespace orvane::bench

// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
    // The build's orvane-log, or the one of the build the benchmarks' table names.
    const char* build = std::getenv("ORVANE_BUILD_DIR");
    std::string tool =
        build != nullptr ? std::string(build) + "/tools/orvane-log" : ORVANE_TOOL_PROGRAM;
    int starts = 16, rounds = 200;
    bool quick = false, figures = false;
    CLI::App app{"How orvane-log serve answers while starts wait on silent modules"};
    app.add_option("--tool", tool, "the orvane-log to run")->capture_default_str();
    app.add_option("--starts", starts, "starts that wait on silent modules")
        ->check(CLI::Range(1, 64))
        ->capture_default_str();
    app.add_option("--rounds", rounds, "requests of each read, quiet and loaded")
        ->check(CLI::Range(1, 100000))
        ->capture_default_str();
    app.add_flag("--quick", quick, "short settings: 50 rounds");
    app.add_flag("--figures", figures, "a line per figure, for the benchmarks' table");
    CLI11_PARSE(app, argc, argv);
    return orvane::bench::RunServiceBench(tool, starts, quick ? 50 : rounds, figures);
}
