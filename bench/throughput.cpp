// Logging throughput: one module streaming as fast as the connection takes, logged by the
// library, against raw readers of the same stream on the same loopback and disk: one that
// only receives and writes (the physical limit), one that also polls and acknowledges as
// the protocol asks (so the rest is the library's own code), and one that writes no file
// (the ceiling that the module and the loopback set). They take turns, so that a change in
// the machine's load touches all of them.
#include <algorithm>
#include <vector>

#include "bench/sections.h"
#include "bench/stats.h"
#include "bench/stream_runs.h"

namespace orvane::bench {

namespace {

struct Series {
    std::vector<double> rate;       // MB/s per run
    std::vector<double> cpu;        // CPU seconds per GB per run
    std::vector<double> receive;    // mean bytes per receive per run
    std::vector<double> moduleCpu;  // the module host's CPU seconds per GB per run
    std::vector<double> writes;     // write system calls per MB per run

    void Add(const StreamResult& r) {
        if (!r.ran || r.seconds <= 0.0) return;
        rate.push_back(r.bytes / r.seconds / 1e6);
        cpu.push_back(r.cpuSeconds / (r.bytes / 1e9));
        moduleCpu.push_back(r.moduleCpuSeconds / (r.bytes / 1e9));
        if (r.receives > 0) receive.push_back(r.bytes / r.receives);
        writes.push_back(r.writeCalls / (r.bytes / 1e6));
    }
};

std::string Ratio(double a, double b) {
    return b > 0 ? RatioText(a / b) : "-";
}

// The ratios of runs made side by side: a change in the machine's load between runs
// touches both sides of a pair alike. Their median is the figure; their range shows the
// machine's noise.
std::vector<double> Pairs(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> ratios;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (b[i] > 0) ratios.push_back(a[i] / b[i]);
    return ratios;
}
std::string PairedRatio(const std::vector<double>& a, const std::vector<double>& b) {
    const std::vector<double> ratios = Pairs(a, b);
    return ratios.empty() ? "-" : RatioText(Median(ratios));
}
std::string PairRange(const std::vector<double>& a, const std::vector<double>& b) {
    const std::vector<double> ratios = Pairs(a, b);
    if (ratios.empty()) return "no pairs";
    return Format("pairs %.2f-%.2f", *std::min_element(ratios.begin(), ratios.end()),
                  *std::max_element(ratios.begin(), ratios.end()));
}

}  // namespace

void RunThroughput(Context& context) {
    StreamPlan plan;
    plan.modules = 1;
    plan.fast = true;
    plan.samplesPerModule = context.Pick(256u << 20, 8u << 20);  // 512 MiB or 16 MiB
    const int runs = context.Pick(6, 1);
    StreamPlan protocol = plan;
    protocol.protocol = true;
    StreamPlan streamOnly = plan;
    streamOnly.writeFiles = false;
    StreamPlan waiting = plan;
    waiting.pollWaitMs = 1;

    Series library, libraryWaiting, raw, rawProtocol, stream;
    for (int run = 0; run < runs; ++run) {
        const std::string label = Format("throughput, run %d", run + 1);
        stream.Add(RunChecked(context, streamOnly, false, label + ", no file"));
        // The other four take turns in a different order in every run.
        for (int turn = 0; turn < 4; ++turn) {
            switch ((run + turn) % 4) {
                case 0:
                    raw.Add(RunChecked(context, plan, false, label));
                    break;
                case 1:
                    rawProtocol.Add(RunChecked(context, protocol, false,
                                               label + ", polling and acknowledging"));
                    break;
                case 2:
                    library.Add(RunChecked(context, plan, true, label));
                    break;
                default:
                    libraryWaiting.Add(
                        RunChecked(context, waiting, true, label + ", waiting poll"));
                    break;
            }
        }
    }

    context.report.Section("Logging throughput: 1 module at full speed, 8 channels");
    const std::string size = Format("%d runs of %.0f MB", runs, 2.0 * plan.samplesPerModule / 1e6);
    const double lib = Median(library.rate);
    context.report.Add(
        {"stream logged to file (MB/s)", Format("%.0f", lib), Format("%.0f", Median(raw.rate)),
         PairedRatio(library.rate, raw.rate),
         "raw: recv, fwrite; " + size + ", " + PairRange(library.rate, raw.rate) + "; target 1.2"});
    context.report.Add(
        {"the same with the waiting poll, 1 ms (MB/s)", Format("%.0f", Median(libraryWaiting.rate)),
         Format("%.0f", Median(raw.rate)), PairedRatio(libraryWaiting.rate, raw.rate),
         PairRange(libraryWaiting.rate, raw.rate) +
             Format("; CPU %.3f s per GB", Median(libraryWaiting.cpu))});
    context.report.Add({"against a raw reader to the protocol (MB/s)", Format("%.0f", lib),
                        Format("%.0f", Median(rawProtocol.rate)),
                        PairedRatio(library.rate, rawProtocol.rate),
                        "raw: zero-wait polls, recv, 4-byte acknowledgement, fwrite; " +
                            PairRange(library.rate, rawProtocol.rate)});
    context.report.Add({"against the stream alone (MB/s)", Format("%.0f", lib),
                        Format("%.0f", Median(stream.rate)), PairedRatio(library.rate, stream.rate),
                        "raw: recv only: what the module and loopback give"});
    context.report.Add({"CPU seconds per GB", Format("%.3f", Median(library.cpu)),
                        Format("%.3f", Median(raw.cpu)), PairedRatio(library.cpu, raw.cpu),
                        "this process only (the modules run in a child process)"});
    context.report.Add(
        {"the module's CPU seconds per GB", Format("%.3f", Median(library.moduleCpu)),
         Format("%.3f", Median(raw.moduleCpu)), PairedRatio(library.moduleCpu, raw.moduleCpu),
         Format("the sender's side; %.3f against the raw reader to the protocol",
                Median(rawProtocol.moduleCpu))});
    // A full 128 KiB buffer is one write per 0.131 MB; what the library makes beyond that is
    // the cost of writing out buffers by their age (at most one a second).
    const double fullBuffers = 1e6 / static_cast<double>(size_t{128} << 10);
    context.report.Add(
        {"file write calls per MB", Format("%.2f", Median(library.writes)),
         Format("%.2f", Median(raw.writes)), PairedRatio(library.writes, raw.writes),
         Format("%.2f are full 128 KiB buffers; the other %.3f: the last buffer, log lines, "
                "age flushes",
                fullBuffers, std::max(0.0, Median(library.writes) - fullBuffers))});
    context.report.Add({"mean bytes per receive", Format("%.0f", Median(library.receive)),
                        Format("%.0f", Median(raw.receive)),
                        Ratio(Median(library.receive), Median(raw.receive)),
                        "both ask for up to 29200 bytes"});
}

}  // namespace orvane::bench
