// The input options of the subcommands that read sample files (dump, plot, export).
#pragma once

#include "tools/records/file_input_options.h"
#include "tools/records/input_files.h"

namespace CLI {
class App;
}

namespace orvane::tools {

// What every reading subcommand's help says about where the files' shape comes from.
extern const char* const kShapeHelp;

// The inputs, --channels, --rate, --tag, --run, --volts and --unsigned.
void AddFileInputOptions(CLI::App* command, FileInputOptions* files);

// Checks that CLI11 cannot express: the shape of the voltage range (throws CLI11's
// validation error).
void CheckVolts(const FileInputOptions& files);

// The files that `options` name, their warnings said; false, after saying why, when they
// cannot be read as samples of one shape.
bool FindInputs(const FileInputOptions& options, InputFiles* files);

}  // namespace orvane::tools
