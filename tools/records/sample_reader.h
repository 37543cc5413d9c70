// Reading the 16-bit samples of sample files: little-endian, no header, files read one
// after the other in chunks, so that long recordings need no memory of their own size.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvane::tools {

// What a file held beyond its whole scans: the samples of a scan it ends inside (the last
// file of an acquisition that was stopped mid-scan) and a last odd byte.
struct FileRest {
    std::string path;
    uint64_t samples = 0;
    uint64_t oddBytes = 0;
};

// Calls `chunk` with the samples of the files, in order, a bounded number at a time. Every
// file is shaped into scans of `channels` samples on its own: the logger begins each file
// with a whole scan, so what a file holds beyond its whole scans is left out (and told in
// `*rests`, one entry per such file) and never shifts the scans of the files after it.
// Returns false (and a message in `*error`) when a file cannot be read.
bool ReadSamples(const std::vector<std::string>& paths, uint32_t channels,
                 const std::function<void(const int16_t* samples, size_t count)>& chunk,
                 std::vector<FileRest>* rests, std::string* error);

// The files read as one stream of samples, for a reader that places them by their position
// in the run's stream itself: a sample may begin in one file and end in the next, and a
// last odd byte is counted in `*oddBytes`.
bool ReadStream(const std::vector<std::string>& paths,
                const std::function<void(const int16_t* samples, size_t count)>& chunk,
                uint64_t* oddBytes, std::string* error);

// The number of whole scans that ReadSamples gives for the files, from their sizes.
uint64_t WholeScans(const std::vector<std::string>& paths, uint32_t channels);

// What `rests` left out, a line per file and kind, for the user.
std::string DescribeRests(const std::vector<FileRest>& rests, uint32_t channels);

}  // namespace orvane::tools
