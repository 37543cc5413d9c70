// The scales by which a reading of a run's files shows its values: the run's own (recorded
// in its metadata), a calibration file given now for a run that recorded none, or the quick
// --volts range; never two that disagree, since a scale given at one reading and another at
// the next would show the same samples as different values.
#pragma once

#include <string>
#include <vector>

#include "tools/records/file_input_options.h"
#include "tools/records/input_files.h"
#include "tools/records/sample_scale.h"

namespace orvane::tools {

// The scales to show values by, from those a run recorded (`recordedIn` names where: its
// metadata file, or the calibration file it was given) and those asked now (`what` names them:
// "--volts 5", "the calibration file lab.json"): the run's own, else the asked, never two that
// disagree. False with a message naming both, or the scale of a channel beyond `channels`.
bool ChooseScales(const ChannelScales& recorded, const std::string& recordedIn,
                  const ChannelScales& asked, const std::string& what, int channels,
                  ChannelScales* chosen, std::string* error);

// How the live view of a run shows values: each channel by the scale the run records for
// it (`recorded`), else by --volts when given, else as its code (signed, or unsigned with
// --unsigned). False with a message when --volts contradicts the run's scales.
bool ScaleForLiveView(const ChannelScales& recorded, const std::string& recordedIn,
                      const std::vector<float>& volts, bool unsignedCodes, int channels,
                      SampleScale* scale, std::string* error);

// How the values are shown. `forExport`: the file keeps codes and carries the scales known,
// so the run's own are taken without --scaled, and --volts becomes a scale per channel.
// False with a message naming both sides of a conflict, or the scale that does not fit.
bool ScaleForReading(const FileInputOptions& options, const InputFiles& files, bool forExport,
                     SampleScale* scale, std::string* error);

}  // namespace orvane::tools
