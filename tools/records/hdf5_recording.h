// A run's samples as an HDF5 file that analysis tools open directly. Per module, one group
// (named by the module's file tag) holds:
//   samples        int16, scans x channels: the raw codes, chunked about a second of scans
//                  each and growable, optionally shuffled and deflated; attributes for the
//                  run (rate, channels, codes, module, versions, times) and, when a range is
//                  given, volts_per_code and volts_offset per channel (volts = code x
//                  volts_per_code + volts_offset)
//   partial_scans  (position, channel, code) of every sample that makes no whole scan
//   gaps           (row, first_sample, samples): stream samples missing before row `row`
//   timeline       (samples, host_time, monotonic) when the run recorded it
//   markers        (samples, host_time, text) when the run has markers
// Nothing is filled in: a hole stays a hole, listed in gaps.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tools/records/run_metadata.h"
#include "tools/records/sample_scale.h"

namespace orvane::tools {

// False where this build of orvane-log has no HDF5 library.
bool Hdf5ExportBuilt();
extern const char* const kNoHdf5Message;

struct Hdf5Request {
    std::string path;  // the file to write
    bool compress = false;
    std::string group;  // the module's group
    int channels = 1;
    bool haveMetadata = false;  // the run's metadata gives the attributes
    RunMetadata metadata;
    std::string metadataName;  // the metadata file's name, for the attributes
    double rate = 0.0;         // scans per second when known
    SampleScale scale;
};

class Hdf5Recording {
public:
    Hdf5Recording();
    ~Hdf5Recording();
    Hdf5Recording(const Hdf5Recording&) = delete;
    Hdf5Recording& operator=(const Hdf5Recording&) = delete;

    // Creates the file (replacing one of the same name) and its samples dataset.
    bool Open(const Hdf5Request& request, std::string* error);
    void AddRow(const int16_t* scan);
    void AddPartial(uint64_t position, int channel, int16_t code);
    void AddGap(uint64_t row, uint64_t first, uint64_t count);
    // Writes what is buffered, the other datasets and the attributes, and closes the file.
    bool Close(std::string* error);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvane::tools
