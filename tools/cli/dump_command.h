// orvane-log dump: sample files as CSV, packet-mode files as the text they hold.
#pragma once

#include <string>

#include "tools/records/file_input_options.h"

namespace CLI {
class App;
}

namespace orvane::tools {

struct DumpOptions {
    FileInputOptions files;
    std::string output;  // empty: standard output
};

void AddDumpOptions(CLI::App* command, DumpOptions* options);
int DumpCsv(const DumpOptions& options);

}  // namespace orvane::tools
