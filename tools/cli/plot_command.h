// orvane-log plot: the channels over time as an SVG picture.
#pragma once

#include <string>

#include "tools/records/file_input_options.h"

namespace CLI {
class App;
}

namespace orvane::tools {

struct PlotCommandOptions {
    FileInputOptions files;
    std::string output;  // empty: in the current folder, named for the run
    int width = 1000;
};

void AddPlotOptions(CLI::App* command, PlotCommandOptions* options);
int PlotSvg(const PlotCommandOptions& options);

}  // namespace orvane::tools
