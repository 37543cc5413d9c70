// The preview of each module that logs, about twice a second: per channel the least and the
// greatest code of the scans received since the last preview, as the live view's traces draw
// each column of pixels. Read from the library's ring of the acquisition's newest samples,
// which never holds up the acquisition, at most the newest kMaxPreviewScans scans however
// long the interval was.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/base/json.h"
#include "tools/views/run_registry.h"

namespace orvane::tools::fleet {

// Scans one preview reads at most: the newest of a longer interval.
inline constexpr uint64_t kMaxPreviewScans = uint64_t{1} << 16;

struct ModulePreview {
    std::string run, module;  // the run's id, the module's name in it
    Json body;
};

// Per-channel minimum and maximum of `samples` (scans x channels, interleaved), as
// {"min": [...], "max": [...]}; empty arrays for no scans.
Json MinMaxOfScans(const std::vector<int16_t>& samples, int channels);

class PreviewTracker {
public:
    // The previews of the modules of the running runs among `statuses` (as the registry
    // lists them) that wrote scans since the last call; modules that left are forgotten.
    std::vector<ModulePreview> Update(const RunRegistry& runs, const std::vector<Json>& statuses);

private:
    struct Place {
        uint32_t acquisition = 0;  // the ring's, which a new acquisition changes
        uint64_t next = 0;         // the sample index the next preview begins at
    };
    std::map<std::string, Place> seen_;  // by "run/module"
    std::vector<int16_t> samples_;
};

}  // namespace orvane::tools::fleet
