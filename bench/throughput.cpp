// Logging throughput: one module streaming as fast as the connection takes, logged by the
// library, against a raw reader of the same stream on the same loopback and disk. The two
// take turns, so that a change in the machine's load touches both.
#include <vector>

#include "bench/sections.h"
#include "bench/stats.h"
#include "bench/stream_runs.h"

namespace orvane::bench {

void RunThroughput(Context& context) {
    StreamPlan plan;
    plan.modules = 1;
    plan.fast = true;
    plan.samplesPerModule = context.Pick(512u << 20, 8u << 20);  // 1 GiB or 16 MiB
    const int runs = context.Pick(5, 1);

    std::vector<double> libraryRate, rawRate, libraryCpu, rawCpu;
    for (int run = 0; run < runs; ++run) {
        for (int turn = 0; turn < 2; ++turn) {
            // Raw first in even runs, the library first in odd runs.
            const bool library = (run + turn) % 2 == 1;
            const StreamResult result =
                RunChecked(context, plan, library, Format("throughput, run %d", run + 1));
            if (!result.ran || result.seconds <= 0.0) continue;
            (library ? libraryRate : rawRate).push_back(result.bytes / result.seconds / 1e6);
            (library ? libraryCpu : rawCpu).push_back(result.cpuSeconds / (result.bytes / 1e9));
        }
    }

    context.report.Section("Logging throughput: 1 module at full speed, 8 channels");
    const double library = Median(libraryRate), raw = Median(rawRate);
    context.report.Add({"stream logged to file (MB/s)", Format("%.0f", library),
                        Format("%.0f", raw), raw > 0 ? RatioText(library / raw) : "-",
                        Format("median of %d runs of %.0f MB each; target 0.95", runs,
                               2.0 * plan.samplesPerModule / 1e6)});
    const double libraryPerGb = Median(libraryCpu), rawPerGb = Median(rawCpu);
    context.report.Add({"CPU seconds per GB", Format("%.3f", libraryPerGb),
                        Format("%.3f", rawPerGb),
                        rawPerGb > 0 ? RatioText(libraryPerGb / rawPerGb) : "-",
                        "this process only (the modules run in a child process)"});
}

}  // namespace orvane::bench
