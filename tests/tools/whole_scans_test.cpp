// Ending a run on a whole scan, and on a target the tool keeps, by cutting what lies past
// the end from the end of the files; nothing before the end is touched.
#include "tools/records/whole_scans.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

TEST(WholeScans, WhatLiesPastTheEndIsCutFromTheEnd) {
    struct Case {
        std::vector<uint64_t> bytes;  // of each file, in written order
        int channels;
        uint64_t maxScans;
        std::vector<uint64_t> after;
        uint64_t cut;  // samples
    };
    const Case cases[] = {
        {{24, 30}, 3, 0, {24, 30}, 0},   // whole scans already
        {{24, 34}, 3, 0, {24, 30}, 2},   // two samples of a begun scan
        {{24, 35}, 3, 0, {24, 30}, 2},   // and an odd byte
        {{24, 2}, 3, 0, {24, 0}, 1},     // the last file holds only the begun scan
        {{20, 2}, 3, 0, {18, 0}, 2},     // the begun scan starts in the file before
        {{24, 36}, 3, 5, {24, 6}, 15},   // past a target of 5 scans
        {{24, 36}, 3, 20, {24, 36}, 0},  // a target not reached
        {{}, 3, 0, {}, 0},               // no files
    };
    int index = 0;
    for (const Case& c : cases) {
        const fs::path folder = orvane::test::MakeTempFolder("cut-" + std::to_string(index++));
        std::vector<orvane::tools::SampleFile> files;
        for (size_t i = 0; i < c.bytes.size(); ++i) {
            orvane::tools::SampleFile file;
            file.path = (folder / ("f" + std::to_string(i) + ".bin")).string();
            file.bytes = c.bytes[i];
            std::ofstream(file.path, std::ios::binary) << std::string(c.bytes[i], 'x');
            files.push_back(file);
        }
        uint64_t cut = 99;
        std::string error;
        ASSERT_TRUE(orvane::tools::CutToWholeScans(&files, c.channels, c.maxScans, &cut, &error))
            << error;
        EXPECT_EQ(cut, c.cut) << index;
        for (size_t i = 0; i < files.size(); ++i) {
            EXPECT_EQ(files[i].bytes, c.after[i]) << index << ": file " << i;
            EXPECT_EQ(fs::file_size(files[i].path), c.after[i]) << index << ": file " << i;
        }
    }
}

}  // namespace
