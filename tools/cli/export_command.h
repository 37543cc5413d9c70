// orvane-log export: a run's samples in a file that analysis tools open directly (HDF5).
#pragma once

#include <string>

#include "tools/records/file_input_options.h"

namespace CLI {
class App;
}

namespace orvane::tools {

struct ExportOptions {
    FileInputOptions files;
    bool hdf5 = false;   // the format (the only one so far)
    std::string output;  // empty: in the current folder, named for the run
    bool compress = false;
};

void AddExportOptions(CLI::App* command, ExportOptions* options);
int ExportFile(const ExportOptions& options);

}  // namespace orvane::tools
