// The files a run has written so far, found in its folder and listed again at most a few
// times a second however many requests ask.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "tools/records/sample_files.h"
#include "tools/views/run_description.h"

namespace orvane::tools::live {

struct RunFiles {
    std::vector<SampleFile> files;  // in written order
    uint64_t bytes = 0;             // in all of them
};

class RunFileList {
public:
    explicit RunFileList(const RunDescription& description) : description_(description) {}

    // The files as found at most `maxAgeMs` ago.
    RunFiles Get(int maxAgeMs = 250);

private:
    const RunDescription& description_;
    std::mutex mutex_;
    RunFiles files_;
    std::chrono::steady_clock::time_point listed_{};
    bool everListed_ = false;
};

}  // namespace orvane::tools::live
