// Reading the 16-bit samples of sample files: little-endian, no header, files read one
// after the other in chunks, so that long recordings need no memory of their own size.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvane::tools {

// Calls `chunk` with the samples of the files, in order, a bounded number at a time. The
// files are read as one stream, as the logger cut it: a sample may begin in one file and
// end in the next. A last odd byte is not a sample: it is counted in `*oddBytes`.
// Returns false (and a message in `*error`) when a file cannot be read.
bool ReadSamples(const std::vector<std::string>& paths,
                 const std::function<void(const int16_t* samples, size_t count)>& chunk,
                 uint64_t* oddBytes, std::string* error);

}  // namespace orvane::tools
