/*
 * Finds sample files by their names and puts them in written order. FindSampleFiles walks a
 * folder, keeps the files whose names ParseSampleFileName accepts, and sorts them by tag and then
 * by WrittenBefore. The order rests on the parsed names, not on the files' modification times.
 * Errors during the walk end it without a message, and what was found so far is returned.
 */
#include "tools/records/sample_files.h"

#include <algorithm>
#include <filesystem>
#include <tuple>

namespace fs = std::filesystem;

namespace orvane::tools {

namespace {

// The upper length also bounds the number, so the conversions that follow a successful check
// cannot overflow: nine digits reach at most 999999999, which fits 32 bits.
bool AllDigits(const std::string& text, size_t minLength, size_t maxLength) {
    if (text.size() < minLength || text.size() > maxLength) return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Empty parts are kept, so "a__b" gives "a", "" and "b", and the result has at least one part.
std::vector<std::string> SplitAt(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// The six time fields at parts[first..first+5]: a year of four digits, then five fields
// of two digits.
bool TimeAt(const std::vector<std::string>& parts, size_t first, int* time) {
    if (!AllDigits(parts[first], 4, 4)) return false;
    for (size_t i = 1; i < 6; ++i) {
        if (!AllDigits(parts[first + i], 2, 2)) return false;
    }
    // Stored only once all six fields have passed, so a failed try at one position leaves `time`
    // untouched for the next. The caller makes sure that six parts follow `first`.
    for (size_t i = 0; i < 6; ++i) time[i] = std::stoi(parts[first + i]);
    return true;
}

}  // namespace

std::optional<SampleFileName> ParseSampleFileName(const std::string& fileName) {
    SampleFileName name;
    std::string stem;
    // The size test keeps size() - 4 from wrapping below zero and refuses a bare ".bin".
    if (fileName.size() > 4 && fileName.compare(fileName.size() - 4, 4, ".bin") == 0) {
        stem = fileName.substr(0, fileName.size() - 4);
    } else if (fileName.size() > 4 && fileName.compare(fileName.size() - 4, 4, ".txt") == 0) {
        stem = fileName.substr(0, fileName.size() - 4);
        name.packetMode = true;
    } else {
        return std::nullopt;
    }
    const std::vector<std::string> parts = SplitAt(stem, '_');
    // At least one part of tag before the six time fields. The year has four digits and the
    // fields after it two, so "..._SS" and "..._SS_N" cannot be mistaken for each other.
    if (parts.size() >= 7 && TimeAt(parts, parts.size() - 6, name.time)) {
        // The time with its leading underscore takes 20 characters:
        // "127_0_0_1_2024_05_01_12_00_00" has 29, which leaves the 9 of "127_0_0_1".
        name.tag = stem.substr(0, stem.size() - 20);
    } else if (parts.size() >= 8 && TimeAt(parts, parts.size() - 7, name.time) &&
               AllDigits(parts.back(), 1, 9)) {
        name.suffix = static_cast<uint32_t>(std::stoul(parts.back()));
        // One more underscore stands before the suffix, hence 21: "lab_2024_05_01_12_00_00_3" has
        // 25 characters, and 25 - 21 - 1 leaves the 3 of "lab".
        name.tag = stem.substr(0, stem.size() - 21 - parts.back().size());
    } else {
        return std::nullopt;
    }
    // A stem that begins with the underscore before the year still splits into seven parts, the
    // first of them empty.
    if (name.tag.empty()) return std::nullopt;
    return name;
}

bool WrittenBefore(const SampleFileName& a, const SampleFileName& b) {
    // The suffix is compared as a number, so "_10" comes after "_2", which sorting the names as
    // text would reverse.
    auto key = [](const SampleFileName& n) {
        return std::make_tuple(n.time[0], n.time[1], n.time[2], n.time[3], n.time[4], n.time[5],
                               n.suffix);
    };
    return key(a) < key(b);
}

std::vector<SampleFile> FindSampleFiles(const std::string& folder, const std::string& tag,
                                        const std::set<std::string>& exclude) {
    std::vector<SampleFile> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code ignored;
        if (!it->is_regular_file(ignored)) continue;
        const std::string path = it->path().string();
        // Compared as plain text, so the excluded paths must be spelled as a walk from the same
        // `folder` spells them.
        if (exclude.count(path)) continue;
        std::optional<SampleFileName> name = ParseSampleFileName(it->path().filename().string());
        if (!name || (!tag.empty() && name->tag != tag)) continue;
        SampleFile file;
        file.path = path;
        file.name = *name;
        file.bytes = it->file_size(ignored);
        files.push_back(std::move(file));
    }
    // The path breaks ties between equal names in different subfolders, so the result does not
    // depend on the order in which the walk met them.
    std::sort(files.begin(), files.end(), [](const SampleFile& a, const SampleFile& b) {
        if (a.name.tag != b.name.tag) return a.name.tag < b.name.tag;
        if (WrittenBefore(a.name, b.name)) return true;
        if (WrittenBefore(b.name, a.name)) return false;
        return a.path < b.path;
    });
    return files;
}

std::vector<std::string> TagsOf(const std::vector<SampleFile>& files) {
    std::set<std::string> tags;
    for (const SampleFile& file : files) tags.insert(file.name.tag);
    return {tags.begin(), tags.end()};
}

std::string FileTagForAddress(const std::string& address) {
    std::string tag = address;
    std::replace(tag.begin(), tag.end(), '.', '_');
    return tag;
}

std::string RelativeTo(const std::string& path, const std::string& folder) {
    std::error_code error;
    fs::path relative = fs::relative(path, folder, error);
    // A path outside the folder comes out with a leading "..": "/data/other/x.bin" against
    // "/data/run" gives "../other/x.bin", so the original is returned. The empty test must come
    // before begin() is read.
    if (error || relative.empty() || *relative.begin() == "..") return path;
    return relative.string();
}

}  // namespace orvane::tools
