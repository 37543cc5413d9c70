// Polling: what an acquisition costs at common rates with the zero-wait poll (the library's
// default) and with the waiting poll, against a raw reader that blocks in its receive; and
// many modules on few cores, where polling threads compete for them and the modules wait
// for their acknowledgements.
#include <algorithm>
#include <vector>

#include "bench/sections.h"
#include "bench/stream_runs.h"

namespace orvane::bench {

namespace {

constexpr int16_t kChannels = 8;
constexpr int32_t kWaitMs = 1;

// Fixes the channel count for the whole section, so the plans differ only in modules, rate and
// length.
StreamPlan Paced(int modules, int32_t rate, double seconds) {
    return PacedPlan(modules, kChannels, rate, seconds);
}

std::string Delays(const AcknowledgementDelays& d) {
    return Format("acknowledged after %.3f ms (median), %.3f (99th percentile), %.1f (worst)",
                  d.median, d.p99, d.worst);
}

std::string CoreRatio(double a, double b) {
    return b > 0 ? Format("%.1f", a / b) : "-";
}

// Makes three runs per rate: the library with each kind of poll, then the raw reader. The one raw
// run is the baseline of both rows, so their ratios can be compared directly.
void CostPerAcquisition(Context& context, double seconds) {
    context.report.Section("Polling: CPU per acquisition, 1 module at 8 channels");
    for (int32_t rate : {1000, 10000}) {
        const StreamPlan plan = Paced(1, rate, seconds);
        // A copy, so that the two library runs differ in the poll wait and in nothing else.
        StreamPlan waiting = plan;
        waiting.pollWaitMs = kWaitMs;
        const std::string label = Format("polling, 8 x %d Hz", rate);
        const StreamResult zero = RunChecked(context, plan, true, label + ", zero-wait poll");
        const StreamResult wait = RunChecked(context, waiting, true, label + ", waiting poll");
        const StreamResult raw = RunChecked(context, plan, false, label);
        // Whole kilohertz by integer division: 10000 gives "8 x 10 kHz". A rate that is not a
        // multiple of 1000 would lose its fraction in this text.
        const std::string rateText = Format("8 x %d kHz", rate / 1000);
        context.report.Add({rateText + ", zero-wait poll (cores)", Format("%.3f", Cores(zero)),
                            Format("%.4f", Cores(raw)), CoreRatio(Cores(zero), Cores(raw)),
                            "raw: blocking recv, fwrite; " + Delays(zero.delays)});
        // The target is named only in the row for 10 kHz, as it is not meant for the lower rate.
        context.report.Add({rateText + Format(", waiting poll %d ms (cores)", kWaitMs),
                            Format("%.4f", Cores(wait)), Format("%.4f", Cores(raw)),
                            CoreRatio(Cores(wait), Cores(raw)),
                            Delays(wait.delays) +
                                Format("; %.1f file writes/s", wait.writeCalls / wait.seconds) +
                                (rate == 10000 ? "; target 0.02 cores" : "")});
    }
}

// Compares the library with itself: the waiting poll fills the library column and the zero-wait
// poll the baseline column, with no raw reader involved. A CPU ratio below 1 therefore means that
// the waiting poll used less.
void Crowded(Context& context, double seconds) {
    struct Crowd {
        int modules;
        int processors;
    };
    // Each pair is modules, then processors, so {64, 4} puts 16 modules on each core.
    const std::vector<Crowd> crowds =
        context.options.quick ? std::vector<Crowd>{{4, 1}} : std::vector<Crowd>{{16, 2}, {64, 4}};
    context.report.Section(
        "Polling: many modules on few cores, 8 x 10 kHz each; waiting poll against zero-wait");
    for (const Crowd& crowd : crowds) {
        StreamPlan plan = Paced(crowd.modules, 10000, seconds);
        // Fewer where this process may run on fewer.
        plan.processors = std::min(crowd.processors, platform::ProcessorsAvailable());
        // Copied only after the processor limit is set, so that both runs are held to the same
        // number of cores.
        StreamPlan waiting = plan;
        waiting.pollWaitMs = kWaitMs;
        // Names the limit really used, not the one asked for: {64, 4} where two processors are
        // available reads "64 modules on 2 cores".
        const std::string where = Format("%d modules on %d core%s", crowd.modules, plan.processors,
                                         plan.processors == 1 ? "" : "s");
        const std::string label = "polling, " + where;
        const StreamResult wait = RunChecked(context, waiting, true, label + ", waiting poll");
        const StreamResult zero = RunChecked(context, plan, true, label + ", zero-wait poll");
        context.report.Add({where + ": CPU in use (cores)", Format("%.2f", Cores(wait)),
                            Format("%.2f", Cores(zero)), CoreRatio(Cores(wait), Cores(zero)),
                            Format("%.1f s of data took %.2f s (waiting) and %.2f s (zero-wait); "
                                   "every sample checked",
                                   seconds, wait.seconds, zero.seconds)});
        // Uses the delays of the same two runs as the row above. The cast makes the count of sends
        // match %llu whatever integer type it has.
        context.report.Add(
            {where + ": acknowledgement delay, 99th percentile (ms)",
             Format("%.3f", wait.delays.p99), Format("%.3f", zero.delays.p99),
             wait.delays.p99 > 0 ? RatioText(wait.delays.p99 / zero.delays.p99) : "-",
             Format("median %.3f vs %.3f, worst %.1f vs %.1f; %llu sends; target "
                    "under 1 ms",
                    wait.delays.median, zero.delays.median, wait.delays.worst, zero.delays.worst,
                    static_cast<unsigned long long>(wait.delays.sends))});
    }
}

}  // namespace

// Both parts get the same length of data, and their rows appear in the order of these calls,
// because the report keeps the order in which rows are added.
void RunPolling(Context& context) {
    const double seconds = context.Pick(3.0, 0.5);
    CostPerAcquisition(context, seconds);
    Crowded(context, seconds);
}

}  // namespace orvane::bench
