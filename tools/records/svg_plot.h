// A picture of the channels over time, as SVG: one panel per channel, stacked over a shared
// time axis, each with its own vertical range. Long recordings are drawn as a min/max band
// per pixel column, so the picture stays small whatever the number of scans.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/records/sample_scale.h"

namespace orvane::tools {

struct PlotOptions {
    int channels = 8;         // channels in the stream
    std::vector<int> shown;   // the channels drawn, in this order; empty: all
    double sampleRate = 0.0;  // scans per second; 0: the time axis counts scans
    // The run's scan number of the first sample Add is given, and of the first scan drawn
    // (the time axis counts from the run's start); scans before it are passed over.
    uint64_t streamStart = 0;
    uint64_t firstScan = 0;
    SampleScale scale;
    std::string title;
    int width = 1000;       // width of the plot area in pixels
    int panelHeight = 100;  // height of one channel's panel in pixels
};

class SvgPlot {
public:
    // `totalScans` is the number of scans that will be drawn (from the file sizes), from
    // options.firstScan on; it fixes the time axis before the samples are read.
    SvgPlot(const PlotOptions& options, uint64_t totalScans);

    // Samples in scan order, continuing where the previous call stopped.
    void Add(const int16_t* samples, size_t count);

    // The whole SVG document.
    std::string Render() const;

private:
    // The panel of the `row`th channel shown: its frame, label, value ticks and trace.
    std::string RenderChannel(int row) const;
    // The time axis below the panels, in seconds when the rate is known, else in scans.
    std::string RenderTimeAxis(int plotBottom) const;
    struct Range {
        double min = 0.0;
        double max = 0.0;
        bool set = false;
        void Take(double value);
    };

    PlotOptions options_;
    uint64_t totalScans_;
    uint64_t bins_;
    uint64_t sample_ = 0;                 // samples added so far
    std::vector<int> row_of_channel_;     // the panel of each channel of the stream; -1: none
    std::vector<Range> bins_by_channel_;  // bins_ ranges per panel, panel after panel
    std::vector<Range> channel_range_;
};

// Text with the five XML special characters written as entities.
std::string XmlEscape(const std::string& text);

}  // namespace orvane::tools
