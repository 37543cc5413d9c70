// Runs' samples as an HDF5 file that analysis tools open directly and a stranger can read
// without this tool. The file's attributes: format, tool, modules (the groups, one per
// module, in order) and the time axis's origin (time_origin, ISO 8601; time_origin_unix,
// seconds since 1970 UTC). Each module's group holds:
//   samples        the raw codes, int16 (uint16 with --unsigned), scans x channels, chunked
//                  about a second of scans each, growable, optionally shuffled and deflated;
//                  "units" "code", and per channel its name, unit, conversion and offset
//                  (value = code x channel_conversion + channel_offset) and where that scale
//                  came from; the rate (rate_units "Hz": scans per second); the gain code and
//                  what it means; the module's codes read at the start, when the run has them;
//                  the run's description (module, versions, times). Its dimensions are the
//                  scales `time` and `channel`.
//   time           float64 per scan: seconds from the file's time origin, as "source" says
//   channel        the channels' names, the second dimension's scale
//   partial_scans  (position, channel, code) of every sample that makes no whole scan
//   gaps           (row, first_sample, samples): stream samples missing before row `row`
//   timeline       (samples, host_time, monotonic) when the run recorded it
//   markers        (samples, host_time, text) when the run has markers
// Nothing is filled in: a hole stays a hole, listed in gaps.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tools/records/channel_scales.h"
#include "tools/records/run_metadata.h"
#include "tools/records/scan_times.h"

namespace orvane::tools {

// False where this build of orvane-log has no HDF5 library.
bool Hdf5ExportBuilt();
extern const char* const kNoHdf5Message;

// One module's part of the file.
struct Hdf5Module {
    std::string group;  // the group's name: the module's name in a run of several, else its tag
    int channels = 1;
    bool haveMetadata = false;  // the run's metadata gives the attributes
    RunMetadata metadata;
    std::string metadataName;  // the metadata file's name, for the attributes
    double rate = 0.0;         // scans per second when known
    bool unsignedCodes = false;
    ChannelScales scales;  // the channels that have one
    ScanTimes times;
};

class Hdf5Recording {
public:
    Hdf5Recording();
    ~Hdf5Recording();
    Hdf5Recording(const Hdf5Recording&) = delete;
    Hdf5Recording& operator=(const Hdf5Recording&) = delete;

    // Creates the file, replacing one of the same name.
    bool Open(const std::string& path, bool compress, std::string* error);
    // A module's group and its datasets; its rows follow, then EndModule.
    bool BeginModule(const Hdf5Module& module, std::string* error);
    // A whole scan at stream position `position`.
    void AddRow(const int16_t* scan, uint64_t position);
    void AddPartial(uint64_t position, int channel, int16_t code);
    void AddGap(uint64_t row, uint64_t first, uint64_t count);
    // Writes what is buffered, the module's other datasets and its attributes.
    bool EndModule(std::string* error);
    // The file's attributes, and closes it.
    bool Close(std::string* error);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvane::tools
