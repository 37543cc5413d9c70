/*
 * Prints one indented line per file, with its path relative to the folder and its size.
 */
#include "tools/records/file_listing.h"

#include <cstdio>

namespace orvane::tools {

void PrintFiles(const std::vector<SampleFile>& files, const std::string& folder) {
    auto line = [&](const SampleFile& file) {
        std::printf("  %s  %llu bytes\n", RelativeTo(file.path, folder).c_str(),
                    static_cast<unsigned long long>(file.bytes));
    };
    // Must be at least 5, so that the first three and last three never overlap: 9 files print 3,
    // "... 3 more ..." and 3.
    constexpr size_t kShown = 8;
    if (files.size() <= kShown) {
        for (const SampleFile& file : files) line(file);
        return;
    }
    for (size_t i = 0; i < 3; ++i) line(files[i]);
    std::printf("  ... %zu more ...\n", files.size() - 6);
    for (size_t i = files.size() - 3; i < files.size(); ++i) line(files[i]);
}

}  // namespace orvane::tools
