/*
 * Finds a run's metadata file anywhere below a folder, parses it, and reduces the parsed result to
 * the per-file reasons that tests compare.
 */
#include "run_file_reasons.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
namespace tools = orvane::tools;

namespace orvane::test {

// The one run file below `folder`.
tools::RunMetadata RunFileIn(const std::string& folder) {
    tools::RunMetadata metadata;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!tools::IsMetadataFileName(entry.path().filename().string())) continue;
        std::string error;
        EXPECT_TRUE(tools::ReadMetadataFile(entry.path().string(), &metadata, &error)) << error;
        // The first match in an unspecified walk order wins, so the folder must hold a single run.
        return metadata;
    }
    // Non-fatal, as a function returning a value requires; the caller goes on with default
    // metadata.
    ADD_FAILURE() << "no run file below " << folder;
    return metadata;
}

std::vector<std::string> ReasonsOf(const tools::RunMetadata& metadata) {
    std::vector<std::string> reasons;
    for (const tools::FileDetail& detail : metadata.fileDetails) reasons.push_back(detail.reason);
    return reasons;
}

}  // namespace orvane::test
