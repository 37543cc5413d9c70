// orvane-bench: measures the library against raw baselines on this machine, in the same
// run, and prints a table (see --help). The figures are ratios against what the machine
// does without the library, so that they hold on a loaded machine; the data checks (every
// byte of every file, every acknowledgement, every log line) decide the exit status.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench/context.h"
#include "bench/sections.h"
#include "platform/programs.h"

namespace fs = std::filesystem;
using namespace orvane::bench;
namespace platform = orvane::platform;

namespace {

std::string FirstLine(const std::string& path, const std::string& key = "") {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (key.empty()) return line;
        if (line.compare(0, key.size(), key) == 0) {
            const size_t colon = line.find(':');
            return colon == std::string::npos ? line : line.substr(colon + 2);
        }
    }
    return "unknown";
}

void PrintMachine() {
    std::printf("machine: %u hardware threads (%d for this run), %s, kernel %s\n",
                std::thread::hardware_concurrency(), orvane::platform::ProcessorsAvailable(),
                FirstLine("/proc/cpuinfo", "model name").c_str(),
                FirstLine("/proc/sys/kernel/osrelease").c_str());
}

// The sections in the order they run. Memory first, and the cost of an acquisition (which
// reads memory too) next: the other sections leave freed, still resident heap behind, which
// new entries would reuse and so seem to need no memory.
struct Step {
    const char* name;
    void (*run)(Context&);
};
const Step kSteps[] = {{"memory", RunMemory},         {"cost", RunAcquisitionCost},
                       {"throughput", RunThroughput}, {"roundtrip", RunRoundTrip},
                       {"scaling", RunScaling},       {"polling", RunPolling},
                       {"log", RunLogRate},           {"stall", RunStall},
                       {"edges", RunEdges},           {"tap", RunTap}};

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--version") {
            std::printf("orvane-bench %s\n", ORVANE_PROJECT_VERSION);
            return 0;
        }
    }
    Options options;
    bool help = false;
    std::string error;
    if (!ParseOptions(argc, argv, &options, &help, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        PrintUsage(argv[0]);
        return 2;
    }
    if (help) {
        PrintUsage(argv[0]);
        return 0;
    }
    if (!options.moduleHost.empty()) return RunModuleHost(options.moduleHost);

    Context context;
    context.options = options;
    context.program = argv[0];
    const bool ownFolder = options.folder.empty();
    context.root = ownFolder ? (fs::temp_directory_path() /
                                ("orvane-bench-" + std::to_string(platform::ProcessId())))
                                   .string()
                             : options.folder;
    std::error_code failed;
    fs::create_directories(fs::path(context.root) / "d" / "Debug", failed);
    if (failed) {
        std::fprintf(stderr, "cannot create %s: %s\n", context.root.c_str(),
                     failed.message().c_str());
        return 2;
    }
    // The library's diagnostic log "D:\Debug\execption.txt" lands below the work folder.
    platform::SetEnvironment("ORVANE_DRIVE_ROOT", context.root.c_str());

    PrintMachine();
    std::printf("work folder: %s%s\n", context.root.c_str(), options.quick ? " (quick run)" : "");
    std::fflush(stdout);

    const bool needModules = options.Wants("throughput") || options.Wants("scaling") ||
                             options.Wants("polling") || options.Wants("memory") ||
                             options.Wants("stall") || options.Wants("cost") ||
                             options.Wants("edges") || options.Wants("tap");
    if (needModules && !context.host.Launch(argv[0], context.root + "/module-host.log", &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    if (!options.memoryProbe.empty()) {
        const int status = RunMemoryProbe(context, options.memoryProbe);
        context.host.Close();
        return status;
    }

    const double t0 = NowSeconds();
    for (const Step& step : kSteps) {
        if (!options.Wants(step.name)) continue;
        const double start = NowSeconds();
        std::fprintf(stderr, "running %s ...\n", step.name);
        context.report.Step(step.name);
        step.run(context);
        std::fprintf(stderr, "  %s took %.1f s\n", step.name, NowSeconds() - start);
    }
    context.host.Close();

    std::printf("\n");
    context.report.Print(stdout);
    if (options.figures) context.report.PrintFigures(stdout);
    std::printf("total time: %.1f s\n", NowSeconds() - t0);
    if (ownFolder && !options.keep) fs::remove_all(context.root, failed);
    return context.report.AllChecksHeld() ? 0 : 1;
}
