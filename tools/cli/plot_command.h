// orvane-log plot: the channels over time as an SVG picture.
#pragma once

#include <string>
#include <vector>

#include "tools/records/file_input_options.h"

namespace CLI {
class App;
}

namespace orvane::tools {

struct PlotCommandOptions {
    FileInputOptions files;
    std::string output;  // empty: in the current folder, named for the run
    int width = 1000;
    // The time range drawn, in seconds from the run's first scan (scans without a rate);
    // a negative end: to the end.
    double from = 0.0;
    double to = -1.0;
    std::vector<int> shown;  // the channels drawn; empty: all
};

void AddPlotOptions(CLI::App* command, PlotCommandOptions* options);
int PlotSvg(const PlotCommandOptions& options);

}  // namespace orvane::tools
