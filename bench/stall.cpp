// Stall: the acknowledgement delay as a module sees it while the disk under the host is
// held for 3 s, the library (which receives into its write queue while the writer waits)
// against a raw reader to the protocol that writes in its receive loop (as the library did
// before it had a writer). The disk is held from outside by the stall library of the
// tests (tests/stall/shim), preloaded into this program; without it the section says how
// to run it.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "bench/sections.h"
#include "bench/stream_runs.h"
#include "platform/programs.h"

namespace fs = std::filesystem;

namespace orvane::bench {

namespace {

constexpr int16_t kChannels = 8;
constexpr int32_t kRate = 100000;
constexpr double kStallSeconds = 3.0;

// Holds the disk for `seconds` from `after` seconds on, on a thread of its own.
class Stall {
public:
    Stall(const std::string& flag, double after, double seconds)
        : thread_([flag, after, seconds] {
              std::this_thread::sleep_for(std::chrono::duration<double>(after));
              std::ofstream(flag) << "stalled\n";
              std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
              std::remove(flag.c_str());
          }) {}
    ~Stall() { thread_.join(); }

private:
    std::thread thread_;
};

// Whether an open under `folder` waits while the flag exists: the stall library is loaded.
bool StallHolds(const std::string& folder, const std::string& flag) {
    std::ofstream(flag) << "stalled\n";
    const double start = NowSeconds();
    double took = 0.0;
    std::thread probe([&] {
        std::FILE* file = std::fopen((folder + "/probe").c_str(), "wb");
        if (file != nullptr) std::fclose(file);
        took = NowSeconds() - start;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::remove(flag.c_str());
    probe.join();
    return took >= 0.25;
}

std::string Ms(double value) {
    return Format("%.3f", value);
}

}  // namespace

void RunStall(Context& context) {
    context.report.Section("Stall: 1 module at 8 channels x 100 kHz, the disk held for 3 s");
    const std::string folder = (fs::path(context.root) / "runs").string();
    const std::string flag = context.root + "/stalled";
    fs::create_directories(folder);
    platform::SetEnvironment("ORVANE_STALL_FOLDER", folder.c_str());
    platform::SetEnvironment("ORVANE_STALL_FLAG", flag.c_str());
    if (!StallHolds(folder, flag)) {
        context.report.Add({"acknowledgement delay during a disk stall", "-", "-", "-",
                            "not measured: the stall library is not preloaded; run "
                            "LD_PRELOAD=build/tests/stall/liborvane_stall_shim.so "
                            "build/bench/orvane-bench --only stall"});
        return;
    }
    StreamPlan plan;
    plan.fast = false;
    plan.channels = kChannels;
    plan.sampleRate = kRate;
    plan.samplesPerModule = static_cast<uint32_t>(context.Pick(6.0, 5.0) * kRate) * kChannels;
    plan.protocol = true;  // the raw reader acknowledges every receive, as the library does
    StreamResult library, raw;
    {
        const Stall stall(flag, 1.5, kStallSeconds);
        library = RunChecked(context, plan, true, "stall");
    }
    {
        const Stall stall(flag, 1.5, kStallSeconds);
        raw = RunChecked(context, plan, false, "stall");
    }
    const std::string note = "raw: zero-wait polls, recv, acknowledgement, fwrite in the loop";
    context.report.Add({"acknowledgement delay, median (ms)", Ms(library.delays.median),
                        Ms(raw.delays.median), "-", note});
    context.report.Add(
        {"acknowledgement delay, 99th percentile (ms)", Ms(library.delays.p99), Ms(raw.delays.p99),
         "-",
         Format("%llu and %llu sends", static_cast<unsigned long long>(library.delays.sends),
                static_cast<unsigned long long>(raw.delays.sends))});
    context.report.Add(
        {"acknowledgement delay, worst (ms)", Format("%.1f", library.delays.worst),
         Format("%.1f", raw.delays.worst), "-",
         "every sample checked in the files; the module's buffer is unbounded here"});
}

}  // namespace orvane::bench
