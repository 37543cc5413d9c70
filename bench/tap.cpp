// The sample ring: what it costs the logging and how late its readers are. One module
// streams 8 channels paced at 100 kHz (and at 10 kHz), logged by the library with the
// ring off, on without readers, with 1 and 4 readers following it and with 1 reader that
// stalls; then as fast as the connection takes, for the throughput the readers leave.
// Delays are from the module's send of a read's newest sample to the reader having it,
// beside a raw reader of the module's stream timed the same way. Every reader checks every
// sample it gets against the module's stream, and the files are checked as in every run.
#include <string>
#include <vector>

#include "bench/sections.h"
#include "bench/stats.h"
#include "bench/stream_runs.h"
#include "bench/tap_readers.h"

namespace orvane::bench {

namespace {

constexpr int16_t kChannels = 8;

struct Variant {
    const char* name;
    int32_t tapSize;  // -1: no ring
    int followers;
    bool stalled;
};

const Variant kVariants[] = {
    {"no ring", -1, 0, false},
    {"ring, no reader", 0, 0, false},
    {"ring, 1 reader", 0, 1, false},
    {"ring, 4 readers", 0, 4, false},
    {"ring, 1 stalled reader", 0, 0, true},
};

struct Outcome {
    StreamResult run;
    std::vector<double> delaysMs;
    std::vector<double> afterReceiveMs;
};

Outcome RunVariant(Context& context, StreamPlan plan, const Variant& v, const std::string& label) {
    TapReaders readers(v.followers, v.stalled, plan.channels, plan.sampleRate);
    plan.tapSize = v.tapSize;
    plan.tapReaders = v.followers > 0 || v.stalled ? &readers : nullptr;
    Outcome outcome;
    outcome.run = RunChecked(context, plan, true, label + ", " + v.name);
    if (plan.tapReaders != nullptr) {
        readers.End();
        context.report.Check(label + ", " + v.name + ": every sample a reader got was exact",
                             readers.exact());
        outcome.delaysMs = readers.DelaysMs();
        outcome.afterReceiveMs = readers.AfterReceiveMs();
    }
    return outcome;
}

std::string DelayText(const std::vector<double>& delaysMs) {
    if (delaysMs.empty()) return "-";
    return Format("%.2f / %.2f", Percentile(delaysMs, 0.5), Percentile(delaysMs, 0.99));
}

// Paced at `rate`: the host CPU of each variant against the run without a ring, and the
// delays of the readers against a raw reader's.
void PacedRuns(Context& context, int32_t rate, double seconds) {
    StreamPlan plan;
    plan.fast = false;
    plan.channels = kChannels;
    plan.sampleRate = rate;
    plan.samplesPerModule = static_cast<uint32_t>(seconds * rate * kChannels);
    // The waiting poll: the zero-wait poll keeps a core busy whatever the work, which
    // would hide what the ring adds.
    plan.pollWaitMs = 1;
    const std::string label = Format("ring, %d x %d Hz", kChannels, rate);
    context.report.Section(
        Format("Sample ring, %d channels x %d Hz paced, %.0f s: host CPU and "
               "read delay",
               kChannels, rate, seconds));

    StreamPlan raw = plan;
    raw.protocol = true;
    raw.rawDelays = true;
    const StreamResult rawRun = RunChecked(context, raw, false, label + ", raw");
    const std::string rawDelay = DelayText(rawRun.readDelaysMs);

    double noneCores = 0.0;
    for (const Variant& v : kVariants) {
        const Outcome o = RunVariant(context, plan, v, label);
        const double cores = Cores(o.run);
        if (v.tapSize < 0) noneCores = cores;
        const double added = 100.0 * (cores - noneCores);
        context.report.Add(
            {Format("%s: host CPU (%% of a core)", v.name), Format("%.1f", 100.0 * cores),
             Format("%.1f", 100.0 * noneCores), noneCores > 0 ? RatioText(cores / noneCores) : "-",
             v.tapSize < 0 ? "baseline: the ring off"
                           : Format("adds %.1f%% of a core (goal: at most 5%%)", added)});
        if (!o.delaysMs.empty())
            context.report.Add({Format("%s: delay p50 / p99 (ms)", v.name), DelayText(o.delaysMs),
                                rawDelay, "-",
                                "from the module's send of the newest sample (its due time); "
                                "baseline: a raw reader of the stream, timed alike"});
        if (!o.afterReceiveMs.empty())
            context.report.Add({Format("%s: delay after the receive p50 / p99 (ms)", v.name),
                                DelayText(o.afterReceiveMs), "-", "-",
                                "from the library's receive of the newest sample to the reader"});
    }
}

// As fast as the connection takes: the throughput of each variant against the ring off.
void FastRuns(Context& context) {
    StreamPlan plan;
    plan.fast = true;
    plan.channels = kChannels;
    plan.samplesPerModule = context.Pick(64u << 20, 4u << 20);
    const int runs = context.Pick(3, 1);
    context.report.Section("Sample ring, as fast as the connection takes: logging throughput");
    std::vector<std::vector<double>> rates(sizeof kVariants / sizeof kVariants[0]);
    for (int run = 0; run < runs; ++run) {
        for (size_t i = 0; i < rates.size(); ++i) {
            const Outcome o =
                RunVariant(context, plan, kVariants[i], Format("ring, fast, run %d", run + 1));
            if (o.run.ran && o.run.seconds > 0)
                rates[i].push_back(o.run.bytes / o.run.seconds / 1e6);
        }
    }
    const double none = Median(rates[0]);
    for (size_t i = 0; i < rates.size(); ++i) {
        const double rate = Median(rates[i]);
        context.report.Add(
            {Format("%s (MB/s)", kVariants[i].name), Format("%.0f", rate), Format("%.0f", none),
             none > 0 ? RatioText(rate / none) : "-",
             i == 0 ? "baseline: the ring off" : "goal: at least 0.95 of the ring off"});
    }
}

}  // namespace

void RunTap(Context& context) {
    PacedRuns(context, 100000, context.Pick(10.0, 2.0));
    PacedRuns(context, 10000, context.Pick(10.0, 2.0));
    FastRuns(context);
}

}  // namespace orvane::bench
