// The last scans of a run, read back from the sample files as they are being written. The
// files, in written order, hold the stream without a gap, but a file may end inside a scan
// (or a sample): scans are counted from the start of the first file, over all of them.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/records/sample_files.h"

namespace orvane::tools::live {

struct SampleTail {
    uint64_t firstScan = 0;        // index in the run of the first scan read
    uint64_t scans = 0;            // whole scans read
    std::vector<int16_t> samples;  // scans x channels, interleaved as in the stream
};

// Up to `maxScans` whole scans that end where the last whole scan in the files ends. The
// bytes of the files as listed are read (bytes written since are left for the next call).
// Gives no scans when a file cannot be read as listed.
SampleTail ReadSampleTail(const std::vector<SampleFile>& files, int channels, uint64_t maxScans);

// The bytes [begin, end) of the stream that the files hold in written order, into `out`
// (end - begin bytes). False when a file cannot be read as listed.
bool ReadStreamBytes(const std::vector<SampleFile>& files, uint64_t begin, uint64_t end, char* out);

// Little-endian 16-bit samples, as the module sends them, from `count` samples' bytes.
void DecodeSamples(const char* bytes, size_t count, int16_t* samples);

}  // namespace orvane::tools::live
