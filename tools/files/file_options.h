// The options of orvane-log dump and plot, which read sample files.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/files/sample_scale.h"

namespace CLI {
class App;
}

namespace orvane::tools {

// Sample files, or folders whose sample files are taken in written order. Their shape
// (channels, rate, packet mode) comes from the metadata file of their run unless the
// options give it.
struct FileInputOptions {
    std::vector<std::string> inputs;
    int channels = 0;          // 0: from the run's metadata
    double rate = 0.0;         // scans per second; 0: from the run's metadata, if any
    std::string tag;           // with a folder: only the files of this module
    std::string run;           // with a folder: only the files of this run
    std::vector<float> volts;  // empty, {range} for +-range, or {low, high}
    bool unsignedCodes = false;
    SampleScale Scale() const;
};

struct DumpOptions {
    FileInputOptions files;
    std::string output;  // empty: standard output
};

struct PlotCommandOptions {
    FileInputOptions files;
    std::string output;  // empty: in the current folder, named for the run
    int width = 1000;
};

struct ExportOptions {
    FileInputOptions files;
    bool hdf5 = false;   // the format (the only one so far)
    std::string output;  // empty: in the current folder, named for the run
    bool compress = false;
};

void AddDumpCommand(CLI::App* app, DumpOptions* options, std::function<void()> chosen);
void AddPlotCommand(CLI::App* app, PlotCommandOptions* options, std::function<void()> chosen);
void AddExportCommand(CLI::App* app, ExportOptions* options, std::function<void()> chosen);

}  // namespace orvane::tools
