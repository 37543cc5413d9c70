// Finding sample files and putting them in written order.
#include "tools/records/sample_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/test_support.h"

namespace fs = std::filesystem;
using orvane::tools::FindSampleFiles;
using orvane::tools::ParseSampleFileName;
using orvane::tools::SampleFile;

namespace {

// Only the end of a name tells the tag from the time, because the tag is itself numbers joined by
// underscores. In 10_1_2_3_2018_08_20_07_46_05_105 the tag must stop before 2018, and 05 and 105
// must come out as second 5 and suffix 105.
TEST(SampleFileName, ReadsTimeSuffixTagAndMode) {
    struct Case {
        const char* name;
        bool valid;
        const char* tag;
        int second;
        // 0 stands for a name that has no suffix after the second.
        uint32_t suffix;
        // True for .txt and false for .bin; the extension alone decides it in these rows.
        bool packet;
    };
    const Case cases[] = {
        {"127_0_0_1_2018_08_20_07_46_53.bin", true, "127_0_0_1", 53, 0, false},
        {"127_0_0_1_2018_08_20_07_46_53_1.bin", true, "127_0_0_1", 53, 1, false},
        {"127_0_0_1_2018_08_20_07_46_53_12.txt", true, "127_0_0_1", 53, 12, true},
        {"10_1_2_3_2018_08_20_07_46_05_105.bin", true, "10_1_2_3", 5, 105, false},
        // The interval log has no extension; other files are not sample files.
        {"127_0_0_1", false, "", 0, 0, false},
        {"plot.svg", false, "", 0, 0, false},
        {"127_0_0_1_2018_08_20_07_46_53.csv", false, "", 0, 0, false},
        {"2018_08_20_07_46_53.bin", false, "", 0, 0, false},   // no tag
        {"x_2018_08_20_07_46_5.bin", false, "", 0, 0, false},  // one-digit second
        {"x_2018_08_20_07_46_53_.bin", false, "", 0, 0, false},
        {"x_2018_08_20_07_46_53_a.bin", false, "", 0, 0, false},
        {".bin", false, "", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto name = ParseSampleFileName(c.name);
        // An assertion that ends the test, since the lines below dereference the optional.
        ASSERT_EQ(name.has_value(), c.valid);
        if (!c.valid) continue;
        EXPECT_EQ(name->tag, c.tag);
        // The time array runs from year to second, and the month is as written: August is 8, not 7
        // as in a tm.
        EXPECT_EQ(name->time[0], 2018);
        EXPECT_EQ(name->time[1], 8);
        EXPECT_EQ(name->time[5], c.second);
        EXPECT_EQ(name->suffix, c.suffix);
        EXPECT_EQ(name->packetMode, c.packet);
    }
}

// Makes a file holding the given bytes, with its parent folders, which an ofstream would not
// create. The temporary stream closes at the end of its statement, so the size on disk is final
// before a search looks at it.
void Touch(const fs::path& path, const std::string& bytes = "") {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Keeps the order and any duplicates but drops the folders, so expected lists need not know the
// temporary root.
std::vector<std::string> Names(const std::vector<SampleFile>& files) {
    std::vector<std::string> names;
    for (const SampleFile& file : files) names.push_back(fs::path(file.path).filename().string());
    return names;
}

// Files of one second are ordered by their suffix as a number (_2 before _10), and files
// in different sub-folders by their time, whatever the folder names sort like.
TEST(SampleFiles, FoundAcrossSubFoldersInWrittenOrder) {
    fs::path root = orvane::test::MakeTempFolder("written-order");
    // The files are made in exactly the reverse of the expected order, so creation order cannot
    // pass for sorting. This is the only one with content, for the size check below.
    Touch(root / "2018_08_20_07_47" / "1_2_3_4_2018_08_20_07_47_00.bin", "abcd");
    Touch(root / "2018_08_20_07_46" / "1_2_3_4_2018_08_20_07_46_59_10.bin");
    Touch(root / "2018_08_20_07_46" / "1_2_3_4_2018_08_20_07_46_59_2.bin");
    Touch(root / "2018_08_20_07_46" / "1_2_3_4_2018_08_20_07_46_59.bin");
    Touch(root / "2018_08_20_07_46" / "1_2_3_4_2018_08_20_07_46_58.bin");
    // Its whole name equals the tag searched for, so matching on the tag alone would wrongly take
    // it in.
    Touch(root / "1_2_3_4");                          // the interval log
    Touch(root / "notes.txt");                        // not a sample file name
    Touch(root / "5_6_7_8_2000_01_01_00_00_00.bin");  // another module

    std::vector<SampleFile> files = FindSampleFiles(root.string(), "1_2_3_4");
    EXPECT_EQ(Names(files), (std::vector<std::string>{
                                "1_2_3_4_2018_08_20_07_46_58.bin",
                                "1_2_3_4_2018_08_20_07_46_59.bin",
                                "1_2_3_4_2018_08_20_07_46_59_2.bin",
                                "1_2_3_4_2018_08_20_07_46_59_10.bin",
                                "1_2_3_4_2018_08_20_07_47_00.bin",
                            }));
    EXPECT_EQ(files.back().bytes, 4u);

    // Without a tag the other module's file joins the five above, while the log and notes.txt
    // still stay out.
    std::vector<SampleFile> all = FindSampleFiles(root.string());
    EXPECT_EQ(all.size(), 6u);
    // Each tag appears once, however many files carry it, and 5_6_7_8 comes second although its
    // file has the oldest time.
    EXPECT_EQ(orvane::tools::TagsOf(all), (std::vector<std::string>{"1_2_3_4", "5_6_7_8"}));
}

TEST(SampleFiles, ExcludedPathsAndMissingFolders) {
    fs::path root = orvane::test::MakeTempFolder("excluded");
    fs::path old = root / "9_9_9_9_2018_01_01_00_00_00.bin";
    Touch(old);
    Touch(root / "9_9_9_9_2018_01_01_00_00_01.bin");
    // Both files carry the tag, so only the exclusion, given as a full path, can remove the older
    // one.
    auto files = FindSampleFiles(root.string(), "9_9_9_9", {old.string()});
    EXPECT_EQ(Names(files), std::vector<std::string>{"9_9_9_9_2018_01_01_00_00_01.bin"});
    // A folder that does not exist gives an empty list, not an exception.
    EXPECT_TRUE(FindSampleFiles((root / "missing").string()).empty());
}

TEST(SampleFiles, TagAndRelativePath) {
    EXPECT_EQ(orvane::tools::FileTagForAddress("127.0.0.1"), "127_0_0_1");
    EXPECT_EQ(orvane::tools::FileTagForAddress("192.168.10.200"), "192_168_10_200");
    // With the platform's own separator between the folders.
    EXPECT_EQ(orvane::tools::RelativeTo("/a/b/c/x.bin", "/a/b"),
              std::filesystem::path("c/x.bin").make_preferred().string());
    // A path outside the base comes back unchanged, not as ../../q/x.bin.
    EXPECT_EQ(orvane::tools::RelativeTo("/q/x.bin", "/a/b"), "/q/x.bin");
}

}  // namespace
