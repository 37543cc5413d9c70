// For the probes that unload a running acquisition: the library's writer opens the first
// sample file a moment after the first receive, and its log lines must all come before
// the unload's.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace orvane::test {

// Waits (up to `timeoutMs`) until a sample file exists below `folder`, then a moment more
// for the writer's "Opened" line, which follows the open. False when none came.
inline bool WaitForFirstSampleFile(const std::string& folder, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; ++waited) {
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator it(folder, error), end;
             !error && it != end; it.increment(error)) {
            if (it->path().extension() != ".bin") continue;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

}  // namespace orvane::test
