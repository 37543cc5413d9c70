/*
 * Draws the tail of a module's recorded samples as an SVG. The request and the file details set up
 * the plot, the newest scans are read from the sample files, and the picture is rendered in one
 * pass; no state is kept between calls.
 */
#include "tools/views/module_traces.h"

#include <cmath>

#include "tools/records/sample_files.h"
#include "tools/records/svg_plot.h"
#include "tools/views/sample_tail.h"

namespace orvane::tools {

namespace {

constexpr int kPanelHeight = 70;

}  // namespace

std::string ModuleTracesSvg(const std::string& name, const LabModuleFiles& files,
                            const TracesRequest& request) {
    PlotOptions plot;
    // At least one channel, so that the plot and the tail reader are not given zero before the
    // count is known.
    plot.channels = files.channels > 0 ? files.channels : 1;
    plot.shown = request.shown;
    plot.sampleRate = files.rate;
    plot.width = request.width;
    plot.panelHeight = kPanelHeight;
    plot.title = name + ": the last " + std::to_string(static_cast<int>(request.seconds)) + " s";
    // Rounds up to whole scans: 0.25 s at 10 scans per second asks for 3. An unknown rate counts
    // as one scan per second.
    const auto maxScans =
        static_cast<uint64_t>(std::ceil(request.seconds * (files.rate > 0 ? files.rate : 1.0)));
    live::SampleTail tail;
    // Packet-mode files are not read as scans, so the tail stays as constructed.
    if (!files.packetMode) {
        tail = live::ReadSampleTail(FindSampleFiles(files.folder, files.tag, files.before),
                                    plot.channels, maxScans);
    }
    // The tail usually begins partway through the run, so the plot's start is moved to its first
    // scan.
    plot.streamStart = plot.firstScan = tail.firstScan;
    SvgPlot picture(plot, tail.scans);
    picture.Add(tail.samples.data(), tail.samples.size());
    return picture.Render();
}

}  // namespace orvane::tools
