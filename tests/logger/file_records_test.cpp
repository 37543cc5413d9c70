// The sample-file and interval-log records on real files.
#include <gtest/gtest.h>

#include <cerrno>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "logger/age_flush.h"
#include "logger/binary_file.h"
#include "logger/text_file.h"
#include "platform/platform.h"
#include "support/test_support.h"

using namespace orvane::test;

namespace {

// Neighbouring values differ by 7 and the cast wraps at 16 bits. Since 7 is odd, no value repeats
// within 65536 samples, so a lost, repeated or shifted sample shows in a byte comparison. Ramp(3)
// gives -3000, -2993, -2986.
std::vector<int16_t> Ramp(size_t count) {
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i) samples[i] = static_cast<int16_t>(i * 7 - 3000);
    return samples;
}

// Views the samples as they lie in memory, two bytes each, which is the form the tests expect on
// disk.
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
    // The result is the running total in bytes, not the size of this write: 14600 samples give
    // 29200, and the 3 samples of the next call bring it to 29206.
    EXPECT_EQ(file.WriteShort(samples.data(), 14600), 29200);
    EXPECT_EQ(file.WriteShort(samples.data(), 3), 29206);
    file.Close();
    EXPECT_FALSE(file.isOpen);
    EXPECT_EQ(file.fp, nullptr);
    file.Close();  // a record without a stream closes nothing
    // The second write started again at the first sample, so the file ends with the first 3 × 2 =
    // 6 bytes of the ramp.
    EXPECT_EQ(ReadFile(root + "/2018_08_20/a.bin"), Bytes(samples) + Bytes(samples).substr(0, 6));
}

TEST(BinaryFile, WriteOfNoSamplesIsLoggedAsFailedAndLeavesTheTotal) {
    const std::string root = MakeTempFolder("records");
    ClearLog();
    BinaryFile file((root + "\\").c_str(), "a.bin", "");
    ASSERT_TRUE(file.Open());
    const std::vector<int16_t> samples = Ramp(4);
    file.WriteShort(samples.data(), 4);
    // Four samples made the total 8, and the refused write returns that same 8. The failure shows
    // only in the log line, which gives the sample count 0.
    EXPECT_EQ(file.WriteShort(samples.data(), 0), 8);
    EXPECT_EQ(LogMessages("BinaryFile::WriteShort"),
              std::vector<std::string>{root + "\\a.bin write short 0 failed"});
}

TEST(BinaryFile, RecordWithoutStreamTakesNoDataAndLogsNothing) {
    ClearLog();
    BinaryFile file("C:\\nowhere\\", "a.bin", "");
    const std::vector<int16_t> samples = Ramp(4);
    // Open was never called. WriteShort answers with the untouched total, 0, while WriteBytes
    // reports the refusal as false.
    EXPECT_EQ(file.WriteShort(samples.data(), 4), 0);
    EXPECT_FALSE(file.WriteBytes(samples.data(), 8));
    EXPECT_TRUE(LogMessages("BinaryFile::WriteShort").empty());
}

TEST(BinaryFile, MissingRootFolderIsNotCreatedAndTheOpenFails) {
    const std::string parent = MakeTempFolder("records");
    BinaryFile file((parent + "/missing\\").c_str(), "a.bin", "2018_08");
    EXPECT_FALSE(file.Open());
    EXPECT_FALSE(file.isOpen);
    // ListFiles does not count an empty folder, so the folder itself needs a check of its own.
    EXPECT_FALSE(orvane::platform::IsDirectory((parent + "/missing").c_str()));
    EXPECT_TRUE(ListFiles(parent).empty());
}

TEST(BinaryFile, ExistingFileIsKeptAndTheNewOneTakesAFreeName) {
    const std::string root = MakeTempFolder("records");
    {
        // Nothing closes this record explicitly. Its samples must reach the disk when it goes out
        // of scope, because the file's content is compared below.
        BinaryFile first((root + "\\").c_str(), "tag_2018.bin", "");
        ASSERT_TRUE(first.Open());
        const std::vector<int16_t> samples = Ramp(5);
        first.WriteShort(samples.data(), 5);
    }
    {
        // Occupies the first alternative name, so the search has to go on from _1 to _2.
        BinaryFile taken((root + "\\").c_str(), "tag_2018_1.bin", "");
        ASSERT_TRUE(taken.Open());
    }
    ClearLog();
    BinaryFile second((root + "\\").c_str(), "tag_2018.bin", "");
    ASSERT_TRUE(second.Open());
    // The record takes over the name it really opened, so fileName may differ from the
    // constructor's argument after Open.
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
    // Wanted length of the folder path before its closing backslash. It is a minimum only: a
    // temporary root that is already longer still gets one more character.
    size_t folderLength;
    size_t fileNameLength;
    size_t subFolderLength;
    // GoogleTest finds this by argument-dependent lookup and prints the case name instead of the
    // raw bytes of the struct.
    friend void PrintTo(const LongPathCase& c, std::ostream* out) { *out << c.name; }
};

class BinaryFileLongPath : public ::testing::TestWithParam<LongPathCase> {};

TEST_P(BinaryFileLongPath, OpenFailsAndIsLogged) {
    const LongPathCase& c = GetParam();
    const std::string root = MakeTempFolder("records");
    // A real folder prefix, padded with a long sub-folder name that does exist, so that
    // only the length can make the open fail.
    std::string folder = root + "/";
    // The comparison comes first because the lengths are unsigned and the difference would wrap.
    // With a 30-character prefix, 200 asks for 170 letters, while 20 falls back to a single one.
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

// The first three cases overrun one field each. In the last two every part fits and only the sum
// is too long: 201 characters of folder with its backslash plus 60 make 261, above both 255 and
// 259.
INSTANTIATE_TEST_SUITE_P(Paths, BinaryFileLongPath,
                         ::testing::Values(LongPathCase{"FolderTooLongForItsField", 300, 10, 0},
                                           LongPathCase{"FileNameTooLongForItsField", 20, 300, 0},
                                           LongPathCase{"SubFolderTooLongForItsField", 20, 10, 200},
                                           LongPathCase{"DirectoryPathOver255", 200, 10, 60},
                                           LongPathCase{"FilePathOver259", 200, 60, 0}),
                         [](const ::testing::TestParamInfo<LongPathCase>& info) {
                             // The result becomes part of the test name, so case names must be
                             // unique and hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

// Far more than the C library's default buffer, far less than the file's own.
constexpr size_t kBuffered = 14600;  // one full receive

TEST(BinaryFile, HoldsWritesInItsOwnBufferUntilFlushedAndReleasesItAtTheClose) {
    const std::string root = MakeTempFolder("records");
    BinaryFile file((root + "\\").c_str(), "a.bin", "");
    ASSERT_TRUE(file.Open());
    ASSERT_NE(file.buffer, nullptr);
    const std::vector<int16_t> samples = Ramp(kBuffered);
    file.WriteShort(samples.data(), kBuffered);
    file.WriteShort(samples.data(), kBuffered);
    // The two writes come to 58400 bytes, so the record's buffer must hold at least that much for
    // the file to be still empty here.
    EXPECT_EQ(ReadFile(root + "/a.bin"), "");  // two receives' worth, not one byte written yet
    EXPECT_TRUE(file.Flush());
    EXPECT_EQ(ReadFile(root + "/a.bin"), Bytes(samples) + Bytes(samples));
    EXPECT_TRUE(file.isOpen);
    file.Close();
    EXPECT_EQ(file.buffer, nullptr);
    // Without a stream Flush reports success, unlike WriteBytes, which reports false in that
    // state.
    EXPECT_TRUE(file.Flush());  // no stream, nothing to write
    EXPECT_EQ(ReadFile(root + "/a.bin"), Bytes(samples) + Bytes(samples));
}

TEST(BinaryFile, FlushThatCannotWriteIsLoggedAndReported) {
    ClearLog();
    BinaryFile file("C:\\full\\", "a.bin", "");
    // The stream is put in place by hand, bypassing Open, so isOpen has to be set as well. The
    // folder and name given above serve only the log text.
    file.fp = std::fopen("/dev/full", "wb");  // every write fails: no space left
    ASSERT_NE(file.fp, nullptr);
    file.isOpen = true;
    const std::vector<int16_t> samples = Ramp(8);
    file.WriteShort(samples.data(), 8);  // lands in the buffer
    EXPECT_FALSE(file.Flush());
    EXPECT_EQ(LogMessages("BinaryFile::Flush"),
              std::vector<std::string>{
                  "C:\\full\\a.bin flush failed after 16 bytes: No space left on device (28); "
                  "the file takes no more data"});
    // The record keeps the system's error number, the same 28 that the message shows.
    EXPECT_EQ(file.systemError, ENOSPC);
    EXPECT_TRUE(file.refused);
    file.Close();
}

// The age flush on a real file: each step writes (or finds no data) at a file age, and
// then the file on disk holds the samples of the first `onDisk` writes.
struct AgeStep {
    bool write;     // false: no data came
    double ageMs;   // the file's age at the step
    size_t onDisk;  // writes on disk after the step
};

struct AgeFlushCase {
    const char* name;
    std::vector<AgeStep> steps;
    friend void PrintTo(const AgeFlushCase& c, std::ostream* out) { *out << c.name; }
};

class AgeFlushSteps : public ::testing::TestWithParam<AgeFlushCase> {};

// Replays a table of writes and idle moments with made-up ages, so no real time has to pass. The
// file is read back after every step, which catches a flush that comes too early as well as one
// that is missing.
TEST_P(AgeFlushSteps, WritesTheBufferOutOnceItsOldestDataIsASecondOld) {
    const std::string root = MakeTempFolder("records");
    BinaryFile file((root + "\\").c_str(), "a.bin", "");
    ASSERT_TRUE(file.Open());
    orvane::logger::AgeFlush flush;
    const std::vector<int16_t> samples = Ramp(1000);
    size_t writes = 0;
    for (size_t i = 0; i < GetParam().steps.size(); ++i) {
        const AgeStep& step = GetParam().steps[i];
        if (step.write) {
            file.WriteShort(samples.data(), 1000);
            ++writes;
            // The age is reported after the write, so a flush it triggers includes that write: in
            // AtAReceive the write at 1000 ms is itself on disk.
            flush.Wrote(file, step.ageMs);
        } else if (flush.Waiting()) {
            // Idle is called only while data is waiting; it lets the buffer go out when no further
            // write arrives to trigger the flush.
            flush.Idle(file, step.ageMs);
        }
        std::string expected;
        // Every write sends the same 1000 samples, so n writes on disk are n copies of 2000 bytes.
        for (size_t k = 0; k < step.onDisk; ++k) expected += Bytes(samples);
        // Comparing sizes first gives a short, readable failure beside the dump of the contents.
        EXPECT_EQ(ReadFile(root + "/a.bin").size(), expected.size()) << "step " << i;
        EXPECT_EQ(ReadFile(root + "/a.bin"), expected) << "step " << i;
    }
    // Guards the table itself: a case cannot expect more writes on disk than it makes. It also
    // requires at least one step per case.
    EXPECT_LE(GetParam().steps.back().onDisk, writes);
}

// The limit is reached at exactly 1000 ms. In AfterAFlushTheNextWriteStartsTheAge the write at
// 1500 starts a new count, so 2400 (900 ms later) holds and 2500 flushes. In
// YoungerAgeStartsAfresh the count restarts at 100, so 1050 holds and 1100 brings out all four
// writes; counted from 800, nothing would be due yet.
INSTANTIATE_TEST_SUITE_P(
    Cases, AgeFlushSteps,
    ::testing::Values(
        AgeFlushCase{"AtAReceive", {{true, 0, 0}, {true, 600, 0}, {true, 999, 0}, {true, 1000, 4}}},
        AgeFlushCase{"AgeCountsFromTheOldestDataNotTheFile",
                     {{true, 5000, 0}, {true, 5999, 0}, {true, 6000.5, 3}}},
        AgeFlushCase{
            "AfterAFlushTheNextWriteStartsTheAge",
            {{true, 0, 0}, {true, 1000, 2}, {true, 1500, 2}, {true, 2400, 2}, {true, 2500, 5}}},
        AgeFlushCase{"WhileNoDataComes",
                     {{true, 0, 0}, {false, 500, 0}, {false, 1000, 1}, {false, 5000, 1}}},
        AgeFlushCase{"NothingPendingNothingToDo", {{false, 0, 0}, {false, 9000, 0}}},
        // A younger age than the one noted: the record's file changed (a new file may take
        // the address of the one it replaced), so its age counts afresh.
        AgeFlushCase{"YoungerAgeStartsAfresh",
                     {{true, 800, 0}, {true, 100, 0}, {true, 1050, 0}, {true, 1100, 4}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextFile, AppendsInTextModeAcrossOpens) {
    const std::string root = MakeTempFolder("records");
    for (int i = 0; i < 2; ++i) {
        // The folder comes without a closing separator here, and the log must still land inside
        // it.
        TextFile log(root.c_str(), "127_0_0_1");
        EXPECT_TRUE(log.append);
        ASSERT_TRUE(log.Open());
        std::fprintf(log.fp, "%s\n", "line");
        log.Close();
        EXPECT_FALSE(log.isOpen);
    }
    // Each "\n" printed to the stream reaches the disk as "\r\n", and the second open keeps the
    // first line.
    EXPECT_EQ(ReadFile(root + "/127_0_0_1"), "line\r\nline\r\n");
}

TEST(TextFile, MissingFolderOrOverlongNameLeavesItWithoutStream) {
    const std::string root = MakeTempFolder("records");
    TextFile missing((root + "/missing").c_str(), "tag");
    EXPECT_FALSE(missing.Open());
    EXPECT_EQ(missing.fp, nullptr);
    TextFile overlong(root.c_str(), std::string(300, 't').c_str());
    EXPECT_FALSE(overlong.Open());
    // Covers both records: the missing folder was not created with a file in it, and the
    // 300-character name was not shortened to one that fits.
    EXPECT_TRUE(ListFiles(root).empty());
}
