// The input options of the subcommands that read sample files (dump, plot, export).
#pragma once

#include <string>
#include <vector>

#include "tools/records/sample_scale.h"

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
    std::string calibration;  // a calibration file: the channels' scales, when the run has none
    bool scaled = false;      // values in each channel's unit, by the run's scales
    SampleScale Scale() const;
};

}  // namespace orvane::tools
