// The sample-file and interval-log records on real files.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "logger/binary_file.h"
#include "logger/text_file.h"
#include "platform/platform.h"
#include "support/test_support.h"

using namespace orvane::test;

namespace {

std::vector<int16_t> Ramp(size_t count) {
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i) samples[i] = static_cast<int16_t>(i * 7 - 3000);
    return samples;
}

std::string Bytes(const std::vector<int16_t>& samples) {
    return std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
}

}  // namespace

TEST(BinaryFile, OpensInItsSubFolderAndCountsTheBytesWritten) {
    const std::string root = MakeTempFolder("records");
    BinaryFile file((root + "\\").c_str(), "a.bin", "2018_08_20");
    ASSERT_TRUE(file.Open());
    EXPECT_TRUE(file.isOpen);
    const std::vector<int16_t> samples = Ramp(14600);
    EXPECT_EQ(file.WriteShort(samples.data(), 14600), 29200);
    EXPECT_EQ(file.WriteShort(samples.data(), 3), 29206);
    file.Close();
    EXPECT_FALSE(file.isOpen);
    EXPECT_EQ(file.fp, nullptr);
    file.Close();  // a record without a stream closes nothing
    EXPECT_EQ(ReadFile(root + "/2018_08_20/a.bin"), Bytes(samples) + Bytes(samples).substr(0, 6));
}

TEST(BinaryFile, WriteOfNoSamplesIsLoggedAsFailedAndLeavesTheTotal) {
    const std::string root = MakeTempFolder("records");
    ClearLog();
    BinaryFile file((root + "\\").c_str(), "a.bin", "");
    ASSERT_TRUE(file.Open());
    const std::vector<int16_t> samples = Ramp(4);
    file.WriteShort(samples.data(), 4);
    EXPECT_EQ(file.WriteShort(samples.data(), 0), 8);
    EXPECT_EQ(LogMessages("BinaryFile::WriteShort"),
              std::vector<std::string>{root + "\\a.bin write short 0 failed"});
}

TEST(BinaryFile, RecordWithoutStreamTakesNoDataAndLogsNothing) {
    ClearLog();
    BinaryFile file("C:\\nowhere\\", "a.bin", "");
    const std::vector<int16_t> samples = Ramp(4);
    EXPECT_EQ(file.WriteShort(samples.data(), 4), 0);
    EXPECT_FALSE(file.WriteBytes(samples.data(), 8));
    EXPECT_TRUE(LogMessages("BinaryFile::WriteShort").empty());
}

TEST(BinaryFile, MissingRootFolderIsNotCreatedAndTheOpenFails) {
    const std::string parent = MakeTempFolder("records");
    BinaryFile file((parent + "/missing\\").c_str(), "a.bin", "2018_08");
    EXPECT_FALSE(file.Open());
    EXPECT_FALSE(file.isOpen);
    EXPECT_FALSE(orvane::platform::IsDirectory((parent + "/missing").c_str()));
    EXPECT_TRUE(ListFiles(parent).empty());
}

TEST(BinaryFile, ExistingFileIsKeptAndTheNewOneTakesAFreeName) {
    const std::string root = MakeTempFolder("records");
    {
        BinaryFile first((root + "\\").c_str(), "tag_2018.bin", "");
        ASSERT_TRUE(first.Open());
        const std::vector<int16_t> samples = Ramp(5);
        first.WriteShort(samples.data(), 5);
    }
    {
        BinaryFile taken((root + "\\").c_str(), "tag_2018_1.bin", "");
        ASSERT_TRUE(taken.Open());
    }
    ClearLog();
    BinaryFile second((root + "\\").c_str(), "tag_2018.bin", "");
    ASSERT_TRUE(second.Open());
    EXPECT_STREQ(second.fileName, "tag_2018_2.bin");
    second.Close();
    EXPECT_EQ(ReadFile(root + "/tag_2018.bin"), Bytes(Ramp(5)));
    EXPECT_EQ(LogMessages("BinaryFile::Open"),
              std::vector<std::string>{"tag_2018.bin exists, the new file is tag_2018_2.bin"});
    EXPECT_EQ(ListFiles(root).size(), 3u);
}

// Paths that do not fit are refused whole, never cut to another name.
struct LongPathCase {
    const char* name;
    size_t folderLength;
    size_t fileNameLength;
    size_t subFolderLength;
    friend void PrintTo(const LongPathCase& c, std::ostream* out) { *out << c.name; }
};

class BinaryFileLongPath : public ::testing::TestWithParam<LongPathCase> {};

TEST_P(BinaryFileLongPath, OpenFailsAndIsLogged) {
    const LongPathCase& c = GetParam();
    const std::string root = MakeTempFolder("records");
    // A real folder prefix, padded with a long sub-folder name that does exist, so that
    // only the length can make the open fail.
    std::string folder = root + "/";
    folder += std::string(c.folderLength > folder.size() ? c.folderLength - folder.size() : 1, 'f');
    orvane::platform::CreateDirectory(folder.c_str());
    folder += "\\";
    ClearLog();
    BinaryFile file(folder.c_str(), std::string(c.fileNameLength, 'n').c_str(),
                    std::string(c.subFolderLength, 's').c_str());
    EXPECT_FALSE(file.Open());
    EXPECT_FALSE(file.isOpen);
    EXPECT_EQ(LogMessages("BinaryFile::Open").size(), 1u);
    EXPECT_TRUE(ListFiles(root).empty());
}

INSTANTIATE_TEST_SUITE_P(Paths, BinaryFileLongPath,
                         ::testing::Values(LongPathCase{"FolderTooLongForItsField", 300, 10, 0},
                                           LongPathCase{"FileNameTooLongForItsField", 20, 300, 0},
                                           LongPathCase{"SubFolderTooLongForItsField", 20, 10, 200},
                                           LongPathCase{"DirectoryPathOver255", 200, 10, 60},
                                           LongPathCase{"FilePathOver259", 200, 60, 0}),
                         [](const ::testing::TestParamInfo<LongPathCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(TextFile, AppendsInTextModeAcrossOpens) {
    const std::string root = MakeTempFolder("records");
    for (int i = 0; i < 2; ++i) {
        TextFile log(root.c_str(), "127_0_0_1");
        EXPECT_TRUE(log.append);
        ASSERT_TRUE(log.Open());
        std::fprintf(log.fp, "%s\n", "line");
        log.Close();
        EXPECT_FALSE(log.isOpen);
    }
    EXPECT_EQ(ReadFile(root + "/127_0_0_1"), "line\r\nline\r\n");
}

TEST(TextFile, MissingFolderOrOverlongNameLeavesItWithoutStream) {
    const std::string root = MakeTempFolder("records");
    TextFile missing((root + "/missing").c_str(), "tag");
    EXPECT_FALSE(missing.Open());
    EXPECT_EQ(missing.fp, nullptr);
    TextFile overlong(root.c_str(), std::string(300, 't').c_str());
    EXPECT_FALSE(overlong.Open());
    EXPECT_TRUE(ListFiles(root).empty());
}
