// The check that files hold exactly what the simulated module sent: the files, read in
// order as one stream (a sample may begin in one file and end in the next), against the
// module's scan stream or its packets. The command-line host reports it after a run with
// its embedded module, and the benchmarks check every run with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::sim {

struct StreamCheck {
    bool readable = true;             // every file could be read
    std::string error;                // why not
    uint64_t samples = 0;             // whole samples (packets in packet mode) that match
    uint64_t oddBytes = 0;            // bytes at the end that make no whole sample
    bool matches = false;             // the files begin with the module's stream
    uint64_t firstDifference = 0;     // index of the first sample (packet) that differs
    int32_t found = 0, expected = 0;  // its value in the files and from the module
};

// Compares the files, in the given order, with the module's stream for `channels` channels
// (below 1 counts as 1).
StreamCheck CheckStreamFiles(const std::vector<std::string>& paths, uint32_t channels);

// The same for packet mode: the files must hold the packets 0, 1, 2, ... whole and in
// order; `samples` counts the packets.
StreamCheck CheckPacketFiles(const std::vector<std::string>& paths);

}  // namespace orvane::sim
