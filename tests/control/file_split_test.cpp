// Sample files split by size and on the host's word: every file begins on a whole scan, none
// passes the limit by more than one receive, every sample is in exactly one file in order,
// and the library says why each file began.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "control/control_fixture.h"

namespace fs = std::filesystem;
using namespace orvane::test;
using orvane::sim::ExpectedStream;

namespace {

constexpr uint64_t kMaxReceiveBytes = 29200;

struct FileStart {
    int32_t reason;
    std::string name;
};

std::vector<FileStart> FileStarts(int32_t data) {
    std::vector<FileStart> starts;
    const int32_t count = GetSampleFileStart(data, 0, nullptr, nullptr, 0);
    for (int32_t i = 0; i < count; ++i) {
        int32_t reason = -1;
        char name[300] = "";
        EXPECT_EQ(GetSampleFileStart(data, static_cast<uint32_t>(i), &reason, name, sizeof name),
                  count);
        starts.push_back({reason, name});
    }
    return starts;
}

// The files as the library names them, in the order they began, with their reasons.
void ExpectStartsName(const std::vector<FileStart>& starts, const std::vector<std::string>& files,
                      const std::vector<int32_t>& reasons) {
    ASSERT_EQ(starts.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(starts[i].name, fs::path(files[i]).filename().string()) << i;
        EXPECT_EQ(starts[i].reason, reasons[i]) << files[i];
    }
}

}  // namespace

TEST_F(LoggerControl, FilesSplitAtTheSizeLimitOnWholeScans) {
    Connect(a_, LoopbackAddress(0));
    const int channels = 6;
    const uint32_t scans = 40000;  // 480000 bytes: about seven files of 64 KiB
    ASSERT_TRUE(SetScanParam(a_.cmd, channels, 0, 0, 40000, channels * scans, 0, 0));
    ASSERT_EQ(StartLogger(a_.cmd, a_.data, Text(folder_), 60), 1);
    ASSERT_EQ(SetFileSizeLimit(a_.data, 64), 1);
    ASSERT_TRUE(StartQuelmScan(a_.cmd));
    ASSERT_TRUE(WaitEnded(a_.data));
    ASSERT_EQ(StopLogger(a_.cmd, a_.data), 1);

    const uint64_t limit = 64 * 1024;
    const uint64_t scanBytes = 2u * channels;
    const auto files = SampleFiles(folder_);
    ASSERT_GE(files.size(), 5u);
    for (size_t i = 0; i < files.size(); ++i) {
        const uint64_t size = fs::file_size(files[i]);
        EXPECT_EQ(size % scanBytes, 0u) << files[i];
        EXPECT_LE(size, limit + kMaxReceiveBytes) << files[i];
        // A file ends where the next receive would have taken it past the limit.
        if (i + 1 < files.size()) {
            EXPECT_GT(size + scanBytes, limit) << files[i];
        }
    }
    EXPECT_EQ(Concatenated(files), ExpectedStream(channels, channels * scans));
    std::vector<int32_t> reasons(files.size(), ORVANE_FILE_SIZE);
    reasons[0] = ORVANE_FILE_FIRST;
    ExpectStartsName(FileStarts(a_.data), files, reasons);
}

TEST_F(LoggerControl, AFileAskedForBeginsOnTheNextWholeScan) {
    Connect(a_, LoopbackAddress(0));
    const int channels = 5;
    ASSERT_TRUE(SetScanParam(a_.cmd, channels, 0, 0, 2000, 0, 0, 0));
    ASSERT_EQ(StartLogger(a_.cmd, a_.data, Text(folder_), 60), 1);
    // Asked for before any sample: the first file is that file.
    ASSERT_EQ(SplitSampleFile(a_.data), 1);
    ASSERT_TRUE(StartQuelmScan(a_.cmd));
    for (uint32_t at : {3000u, 9000u}) {
        ASSERT_TRUE(WaitFor([&] { return Received(a_.data).count >= at; }));
        ASSERT_EQ(SplitSampleFile(a_.data), 1);
        const uint32_t asked = Received(a_.data).count;
        ASSERT_TRUE(WaitFor([&] { return Received(a_.data).count > asked + 1000; }));
    }
    ASSERT_EQ(StopLogger(a_.cmd, a_.data), 1);
    const uint32_t total = Received(a_.data).count;

    const auto files = SampleFiles(folder_);
    ASSERT_EQ(files.size(), 3u);
    for (size_t i = 0; i + 1 < files.size(); ++i) {
        EXPECT_EQ(fs::file_size(files[i]) % (2u * channels), 0u) << files[i];
    }
    EXPECT_EQ(Concatenated(files), ExpectedStream(channels, total));
    ExpectStartsName(FileStarts(a_.data), files,
                     {ORVANE_FILE_FIRST, ORVANE_FILE_COMMAND, ORVANE_FILE_COMMAND});
    // The acquisition has ended: there is no file to split.
    EXPECT_EQ(SplitSampleFile(a_.data), -1);
    EXPECT_EQ(GetOrvaneLastError(nullptr, 0), ORVANE_ERROR_ARGUMENT);
}

TEST_F(LoggerControl, SplitsNeedAConnectionWithAnAcquisition) {
    Connect(a_, LoopbackAddress(0));
    // Connected, never started.
    EXPECT_EQ(SetFileSizeLimit(a_.data, 64), -1);
    EXPECT_EQ(GetOrvaneLastError(nullptr, 0), ORVANE_ERROR_ARGUMENT);
    EXPECT_EQ(SplitSampleFile(a_.data), -1);
    EXPECT_EQ(GetSampleFileStart(a_.data, 0, nullptr, nullptr, 0), 0);
    // No such connection.
    const int32_t unknown = a_.data + 1000;
    EXPECT_EQ(SetFileSizeLimit(unknown, 64), -1);
    EXPECT_EQ(GetOrvaneLastError(nullptr, 0), ORVANE_ERROR_NO_CONNECTION);
    EXPECT_EQ(SplitSampleFile(unknown), -1);
    EXPECT_EQ(GetSampleFileStart(unknown, 0, nullptr, nullptr, 0), -1);
}
