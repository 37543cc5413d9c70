// The scales by which a reading of a run's files shows its values: the run's own (recorded
// in its metadata), a calibration file given now for a run that recorded none, or the quick
// --volts range; never two that disagree, since a scale given at one reading and another at
// the next would show the same samples as different values.
#pragma once

#include <string>

#include "tools/records/file_input_options.h"
#include "tools/records/input_files.h"
#include "tools/records/sample_scale.h"

namespace orvane::tools {

// How the values are shown. `forExport`: the file keeps codes and carries the scales known,
// so the run's own are taken without --scaled, and --volts becomes a scale per channel.
// False with a message naming both sides of a conflict, or the scale that does not fit.
bool ScaleForReading(const FileInputOptions& options, const InputFiles& files, bool forExport,
                     SampleScale* scale, std::string* error);

}  // namespace orvane::tools
