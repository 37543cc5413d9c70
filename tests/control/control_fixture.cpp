/*
 * Gathers the sample files below a folder in writing order and sums or joins their contents.
 * SampleFiles lists and sorts; BytesOnDisk adds up sizes over its result, while Concatenated reads
 * whatever list the caller passes.
 */
#include "control/control_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <tuple>

namespace fs = std::filesystem;

namespace orvane::test {

uint64_t BytesOnDisk(const std::string& folder) {
    uint64_t bytes = 0;
    // The default extension applies here, so packet-mode ".txt" files add nothing to the sum.
    for (const std::string& file : SampleFiles(folder)) bytes += std::filesystem::file_size(file);
    return bytes;
}

std::vector<std::string> SampleFiles(const std::string& folder, const std::string& extension) {
    struct Named {
        std::string stamp;  // tag and time, without suffix and extension
        long suffix;        // 0 without suffix
        std::string path;
    };
    std::vector<Named> named;
    for (const std::string& path : ListFiles(folder)) {
        const fs::path p(path);
        if (p.extension() != extension) continue;
        std::string stem = p.stem().string();
        // tag (4 parts) + 6 time parts = 10 underscore-separated parts; an 11th is a suffix.
        long suffix = 0;
        if (std::count(stem.begin(), stem.end(), '_') >= 10) {
            const size_t last = stem.rfind('_');
            suffix = std::strtol(stem.c_str() + last + 1, nullptr, 10);
            // Cut before the key is built, so that files of the same second share one stamp.
            stem.resize(last);
        }
        // The parent folder's name leads the key, so files group by folder before time.
        named.push_back({p.parent_path().filename().string() + "/" + stem, suffix, path});
    }
    std::sort(named.begin(), named.end(), [](const Named& x, const Named& y) {
        // Suffixes compare as numbers: 0 (none), 2, 10, where text order would put "_10" before
        // "_2".
        return std::tie(x.stamp, x.suffix) < std::tie(y.stamp, y.suffix);
    });
    std::vector<std::string> files;
    for (const Named& n : named) files.push_back(n.path);
    return files;
}

std::string Concatenated(const std::vector<std::string>& files) {
    std::string all;
    // Keeps the order given, without sorting.
    for (const std::string& file : files) all += ReadFile(file);
    return all;
}

}  // namespace orvane::test
