// Finding the sample files that the logger wrote, and putting them in the order in which
// they were written: by the time in their names, then by the "_N" suffix that a second
// file of the same second gets.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvane::tools {

// The parts of a sample file name "<tag>_YYYY_MM_DD_HH_MM_SS[_N].bin" (".txt" in packet
// mode).
struct SampleFileName {
    std::string tag;
    int time[6] = {0, 0, 0, 0, 0, 0};  // year, month, day, hour, minute, second
    uint32_t suffix = 0;               // N of "_N"; 0 for the first file of a second
    bool packetMode = false;           // a ".txt" file
};

// The parts of a file name (without folder), or nothing when it is not a sample file name.
std::optional<SampleFileName> ParseSampleFileName(const std::string& fileName);

// True when the file named `a` was written before the one named `b` (same tag).
bool WrittenBefore(const SampleFileName& a, const SampleFileName& b);

struct SampleFile {
    std::string path;  // native path
    SampleFileName name;
    uint64_t bytes = 0;
};

// The sample files below `folder`, at any depth, in written order. With a non-empty `tag`
// only the files of that tag; paths in `exclude` are left out (files that were there
// before a run). A missing folder gives no files.
std::vector<SampleFile> FindSampleFiles(const std::string& folder, const std::string& tag = "",
                                        const std::set<std::string>& exclude = {});

// The tags of the given files, each once, sorted.
std::vector<std::string> TagsOf(const std::vector<SampleFile>& files);

// The file tag the logger derives from a module address: its four dotted parts joined by
// underscores ("127.0.0.1" gives "127_0_0_1").
std::string FileTagForAddress(const std::string& address);

// The path of `path` relative to `folder` when it lies below it, else `path` itself.
std::string RelativeTo(const std::string& path, const std::string& folder);

}  // namespace orvane::tools
