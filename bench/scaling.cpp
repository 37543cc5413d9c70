// Scaling: 1, 4 and 16 modules at once, first at a realistic rate (8 channels at 10 kHz
// each) with every sample checked and the CPU use read, then at full speed.
#include <vector>

#include "bench/sections.h"
#include "bench/stream_runs.h"

namespace orvane::bench {

namespace {

constexpr int16_t kChannels = 8;
// With 8 channels of 2-byte samples this makes 8 x 10000 x 2 = 160 kB/s per module. The heading in
// RunScaling states these figures as fixed text and has to follow any change.
constexpr int32_t kRate = 10000;

// Megabytes per second over all modules, in units of a million bytes: 480,000,000 bytes in 2 s
// give 240. A run without a measured time gives 0 instead of dividing by zero.
double Rate(const StreamResult& r) {
    return r.seconds > 0 ? r.bytes / r.seconds / 1e6 : 0.0;
}

}  // namespace

void RunScaling(Context& context) {
    const std::vector<int> counts =
        context.options.quick ? std::vector<int>{1, 4} : std::vector<int>{1, 4, 16};
    const double seconds = context.Pick(3.0, 0.5);

    context.report.Section("Scaling: modules at 8 channels x 10 kHz (160 kB/s each)");
    for (int modules : counts) {
        // The library and the raw reader get the same plan, so both handle the same amount of data
        // at the same pace.
        const StreamPlan plan = PacedPlan(modules, kChannels, kRate, seconds);
        const std::string label = Format("scaling, %d modules at 10 kHz", modules);
        const StreamResult lib = RunChecked(context, plan, true, label);
        const StreamResult raw = RunChecked(context, plan, false, label);
        context.report.Add(
            {Format("%d module%s: CPU in use (cores)", modules, modules == 1 ? "" : "s"),
             Format("%.2f", Cores(lib)), Format("%.3f", Cores(raw)),
             Cores(raw) > 0 ? Format("%.0f", Cores(lib) / Cores(raw)) : "-",
             Format("%.1f s of data took %.2f s; %u samples per module, all checked", seconds,
                    lib.seconds, plan.samplesPerModule)});
    }

    // Either size is a power of two, so it divides evenly by 4 and by 16.
    const uint32_t total = context.Pick(512u << 20, 8u << 20);  // samples of all modules
    context.report.Section("Scaling: modules at full speed, aggregate");
    for (int modules : counts) {
        if (modules == 1) continue;  // the throughput section has the single module
        StreamPlan plan;
        plan.modules = modules;
        plan.fast = true;
        // The total is shared out, so the amount of data stays the same as modules are added:
        // 536,870,912 samples make 134,217,728 each for 4 modules and 33,554,432 each for 16.
        plan.samplesPerModule = total / static_cast<uint32_t>(modules);
        const std::string label = Format("aggregate, %d modules", modules);
        const StreamResult lib = RunChecked(context, plan, true, label);
        const StreamResult raw = RunChecked(context, plan, false, label);
        // A second raw run, with polling and acknowledging added. It appears only in the notes;
        // the ratio column uses the plain raw run.
        StreamPlan protocol = plan;
        protocol.protocol = true;
        const StreamResult rawAck =
            RunChecked(context, protocol, false, label + ", polling and acknowledging");
        // Copied from the plain plan, so the protocol setting above does not carry over.
        StreamPlan waiting = plan;
        waiting.pollWaitMs = 1;
        const StreamResult libWaiting =
            RunChecked(context, waiting, true, label + ", waiting poll");
        // With a raw rate of 0 the ratio column shows "-", while the ratio in the notes falls back
        // to 0.0 because its format needs a number.
        context.report.Add(
            {Format("%d modules: aggregate (MB/s)", modules), Format("%.0f", Rate(lib)),
             Format("%.0f", Rate(raw)), Rate(raw) > 0 ? RatioText(Rate(lib) / Rate(raw)) : "-",
             Format("%.0f MB in all; CPU %.1f vs %.1f cores; raw readers to the protocol %.0f "
                    "MB/s; waiting poll %.0f MB/s (%.2f)",
                    lib.bytes / 1e6, Cores(lib), Cores(raw), Rate(rawAck), Rate(libWaiting),
                    Rate(raw) > 0 ? Rate(libWaiting) / Rate(raw) : 0.0)});
    }
}

}  // namespace orvane::bench
