// A picture of a module's last seconds of a run, from its files as they are written: the
// traces the service's page shows for each module.
#pragma once

#include <string>
#include <vector>

#include "tools/acquisition/lab_run.h"

namespace orvane::tools {

struct TracesRequest {
    double seconds = 10.0;   // the last this many seconds of scans
    std::vector<int> shown;  // the channels drawn; empty: all
    int width = 800;         // of the plot area, in pixels
};

// The SVG of the module's last scans (a picture that says "no samples" before any came).
std::string ModuleTracesSvg(const std::string& name, const LabModuleFiles& files,
                            const TracesRequest& request);

}  // namespace orvane::tools
