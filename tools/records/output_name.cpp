#include "tools/records/output_name.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace orvane::tools {

std::string DefaultOutputName(const InputFiles& files, const std::string& firstInput,
                              const std::string& extension) {
    if (files.oneRun) return fs::path(files.metadataPath).stem().string() + extension;
    // A folder named with a trailing separator has an empty file name: its own name counts.
    fs::path input = fs::path(firstInput).lexically_normal();
    if (input.filename().empty()) input = input.parent_path();
    std::string name = input.stem().string();
    if (name.empty() || name == "." || name == "..") name = "orvane-samples";
    return name + extension;
}

}  // namespace orvane::tools
