// The check of a run's files against what was received and, with the embedded module,
// against what it sent: one verdict with its line for the summary.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/base/json.h"

namespace orvane::tools {

struct CheckReport {
    bool made = false;  // false: nothing to compare with
    bool passed = true;
    std::string text;  // "all 4000 samples in the files match what the module sent", "FAILED: ..."
    Json ToJson() const;
};

// Files against the received count: the files must hold `received` samples but for the
// `cut` samples of a partial scan that the tool cut off (packets are checked by the module
// check only).
CheckReport CheckAgainstCount(uint64_t fileSamples, uint64_t received, uint64_t cut,
                              bool packetMode);

// Files against the embedded module's stream (or packets), without the samples it lost
// (`lost`, [first, end) stream indexes). `received` counts packets in packet mode, where
// the files must hold every packet received.
CheckReport CheckAgainstModule(const std::vector<std::string>& paths, int channels, bool packetMode,
                               uint64_t received,
                               const std::vector<std::pair<uint64_t, uint64_t>>& lost = {});

}  // namespace orvane::tools
