// Checks on the contents of sample files against the simulated module's sample values
// (channel in the top 4 bits, the low 12 bits of the scan number below them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::test {

// Checks that `bytes` is a run of scans of `chCnt` channels that follow each other without
// a gap or a shift, and ends on a whole scan unless `partialEnd` allows one begun. Stores the
// (12-bit) scan number of the first scan in `firstScan` when there is one. Returns a description of
// the first fault, or "".
std::string CheckWholeScans(const std::string& bytes, uint32_t chCnt, uint32_t* firstScan,
                            bool partialEnd = false);

// Checks every file with CheckWholeScans, and that the first file begins with scan 0. The
// last file may end inside a scan: it ends where the stream was stopped.
std::string CheckFilesOfScans(const std::vector<std::string>& files, uint32_t chCnt);

}  // namespace orvane::test
