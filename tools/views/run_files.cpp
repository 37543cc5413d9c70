/*
 * Answers requests for a run's files from a kept listing, refreshed once it reaches the caller's
 * age limit.
 */
#include "tools/views/run_files.h"

namespace orvane::tools::live {

RunFiles RunFileList::Get(int maxAgeMs) {
    // Held through the search too, so that requests arriving together share one listing.
    std::lock_guard<std::mutex> lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    if (!everListed_ || now - listed_ >= std::chrono::milliseconds(maxAgeMs)) {
        files_.files = FindSampleFiles(description_.folder, description_.tag, description_.before);
        files_.bytes = 0;
        for (const SampleFile& file : files_.files) files_.bytes += file.bytes;
        listed_ = now;
        everListed_ = true;
    }
    return files_;
}

}  // namespace orvane::tools::live
