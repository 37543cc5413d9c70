/*
 * Runs whole acquisitions through the exported calls against simulated modules and compares the
 * files on disk, byte for byte, with the stream each module is known to send. The usual order is
 * connect, SetScanParam on the command socket, StartLogger to make the receiving side ready,
 * StartQuelmScan to set the module sending, a wait for the end or for a count, then StopLogger.
 * Files are compared after StopLogger, when the drain has taken in the last samples. Besides the
 * files, the tests look at the entries in cmdList and dataList, the library's log lines and the
 * command lines the module recorded.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "control/control_fixture.h"
#include "logger/binary_file.h"

namespace fs = std::filesystem;
using namespace orvane::test;
using orvane::sim::ExpectedPacket;
using orvane::sim::ExpectedStream;

namespace {

std::string TagOf(const std::string& address) {
    std::string tag = address;
    for (char& c : tag) {
        if (c == '.') c = '_';
    }
    return tag;
}

}  // namespace

// The target counts samples over all channels, not scans: 8000 samples on 8 channels are 1000
// scans, about one second at 1000 scans per second.
TEST_F(LoggerControl, TargetCountAcquisitionLandsByteExact) {
    Connect(a_, LoopbackAddress(0));
    ASSERT_TRUE(SetScanParam(a_.cmd, 8, 0, 0, 1000, 8000, 0, 0));
    ASSERT_EQ(StartLogger(a_.cmd, a_.data, Text(folder_), 1), 1);
    EXPECT_EQ(Received(a_.data).state, 1);
    ASSERT_TRUE(StartQuelmScan(a_.cmd));
    ASSERT_TRUE(WaitEnded(a_.data));
    EXPECT_EQ(Received(a_.data).count, 8000u);
    // Comparing the whole vector also demands that the line was logged exactly once.
    EXPECT_EQ(LogMessages("Finish Stop"), std::vector<std::string>{"trigMode 0,totalRead 8000"});
    ASSERT_EQ(StopLogger(a_.cmd, a_.data), 1);
    const auto files = SampleFiles(folder_);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(ReadFile(files[0]), ExpectedStream(8, 8000));
    // The last acknowledgement may still be on its way to the module.
    EXPECT_TRUE(a_.module->WaitForAcknowledged(8000, 10000));
    EXPECT_TRUE(a_.module->acknowledgementsMatch());
    // The file tag names the file and the interval log, which lies in the root folder.
    const std::string tag = TagOf(a_.address);
    // rfind with position 0 tests for a prefix. The underscore ends the tag, so 127_0_0_1 does not
    // match a name that begins with 127_0_0_10.
    EXPECT_EQ(fs::path(files[0]).filename().string().rfind(tag + "_", 0), 0u);
    // The whole content is compared: this acquisition leaves the heading and no interval rows.
    EXPECT_EQ(ReadFile(folder_ + "/" + tag), "Interval, ReadCnt, TotalRead\r\n");
    EXPECT_STREQ(dataList->get_Socket_Obj(a_.data)->ip, a_.address.c_str());
    EXPECT_STREQ(dataList->get_Socket_Obj(a_.data)->fileTag, tag.c_str());
}

// A target of 0 sets no end, so the module goes on sending until StopLogger stops it.
TEST_F(LoggerControl, ContinuousAcquisitionStoppedByTheHost) {
    Connect(a_, LoopbackAddress(0));
    ASSERT_TRUE(SetScanParam(a_.cmd, 4, 0, 0, 2000, 0, 0, 0));
    ASSERT_EQ(StartLogger(a_.cmd, a_.data, Text(folder_), 1), 1);
    ASSERT_TRUE(StartQuelmScan(a_.cmd));
    ASSERT_TRUE(WaitFor([&] { return Received(a_.data).count >= 4000; }));
    // Forgets the commands of the set-up and the scan start, so the list checked below holds what
    // StopLogger itself sent.
    a_.module->clearRecords();
    ASSERT_EQ(StopLogger(a_.cmd, a_.data), 1);
    EXPECT_EQ(Received(a_.data).state, 0);
    // The stop, then the module's count of the stopped scan, which the drain takes in.
    EXPECT_EQ(a_.module->commandLines(), (std::vector<std::string>{"~01Z", "~01N"}));
    // Taken after the stop, because samples still arrive between the wait above and the end of the
    // drain. It must agree with the module's own count, or samples in flight were lost.
    const uint32_t total = Received(a_.data).count;
    uint32_t counted = 0;
    ASSERT_TRUE(GetTotalReadCnt(a_.cmd, &counted));
    EXPECT_EQ(total, counted);
    EXPECT_EQ(Concatenated(SampleFiles(folder_)), ExpectedStream(4, total));
}

// Six channels of 2 bytes make a scan of 12 bytes, so a file cut inside a scan leaves a remainder
// when its size is divided by 12.
TEST_F(LoggerControl, RotationKeepsWholeScansInEveryFile) {
    Connect(a_, LoopbackAddress(0));
    // An age limit of 0 minutes changes the file at every receive.
    ASSERT_TRUE(SetScanParam(a_.cmd, 6, 0, 0, 500, 6 * 600, 0, 0));
    ASSERT_EQ(StartLogger(a_.cmd, a_.data, Text(folder_), 0), 1);
    ASSERT_TRUE(StartQuelmScan(a_.cmd));
    ASSERT_TRUE(WaitEnded(a_.data));
    ASSERT_EQ(StopLogger(a_.cmd, a_.data), 1);
    const auto files = SampleFiles(folder_);
    ASSERT_GE(files.size(), 2u);
    // Checks every file that another one follows; the last is covered by the comparison of the
    // joined stream below.
    for (size_t i = 0; i + 1 < files.size(); ++i) {
        EXPECT_EQ(ReadFile(files[i]).size() % 12, 0u) << files[i];
    }
    EXPECT_EQ(Concatenated(files), ExpectedStream(6, 6 * 600));
    EXPECT_FALSE(LogMessages("Check data number").empty());
}

// Modes 1 to 4 each drop one more field of the time from the folder name: minute, hour, day,
// month. Mode 0 puts the files straight into the root.
TEST_F(LoggerControl, EachFolderModeGroupsFilesInItsSubFolder) {
    struct Case {
        int mode;
        const char* pattern;  // the sub-folder below the root, "" for none
    } cases[] = {
        {0, ""},
        {1, R"(\d{4}_\d{2}_\d{2}_\d{2}_\d{2})"},
        {2, R"(\d{4}_\d{2}_\d{2}_\d{2})"},
        {3, R"(\d{4}_\d{2}_\d{2})"},
        {4, R"(\d{4}_\d{2})"},
        {6, R"(\d{4}_\d{2}_w[0-6])"},
    };
    Connect(a_, LoopbackAddress(0));
    ASSERT_TRUE(SetScanParam(a_.cmd, 2, 0, 0, 1000, 200, 0, 0));
    for (const Case& c : cases) {
        // A fresh root for each mode, so the single file found below can only come from this
        // round.
        const std::string root = MakeTempFolder("mode" + std::to_string(c.mode));
        // Has to come before StartLogger, which fixes the mode for the acquisition it starts.
        ASSERT_TRUE(SetlogfolderConfig(a_.cmd, 0, c.mode));
        ASSERT_EQ(StartLogger(a_.cmd, a_.data, Text(root), 1), 1);
        ASSERT_TRUE(StartQuelmScan(a_.cmd));
        ASSERT_TRUE(WaitEnded(a_.data)) << c.mode;
        ASSERT_EQ(StopLogger(a_.cmd, a_.data), 1);
        const auto files = SampleFiles(root);
        ASSERT_EQ(files.size(), 1u) << c.mode;
        const fs::path relative = fs::relative(fs::path(files[0]).parent_path(), root);
        // A file lying in the root gives the relative path ".", turned into "" here to match the
        // empty pattern of mode 0. regex_match needs the whole name to fit, so a day folder fails
        // the month pattern.
        const std::string sub = relative == "." ? "" : relative.string();
        EXPECT_TRUE(std::regex_match(sub, std::regex(c.pattern))) << c.mode << ": " << sub;
        EXPECT_EQ(ReadFile(files[0]), ExpectedStream(2, 200));
    }
}

// The 8 in the fourth argument, which is 0 in the neighbouring tests, selects packets. The target
// and the received count are then packets, so 5 means five packets and not five samples.
TEST_F(LoggerControl, PacketModeWritesPacketsToTextFiles) {
    Connect(a_, LoopbackAddress(0));
    ASSERT_TRUE(SetScanParam(a_.cmd, 8, 0, 8, 100, 5, 0, 0));
    ASSERT_EQ(StartLogger(a_.cmd, a_.data, Text(folder_), 1), 1);
    ASSERT_TRUE(StartQuelmScan(a_.cmd));
    ASSERT_TRUE(WaitEnded(a_.data));
    EXPECT_EQ(Received(a_.data).count, 5u);
    ASSERT_EQ(StopLogger(a_.cmd, a_.data), 1);
    std::string expected;
    for (uint32_t k = 0; k < 5; ++k) expected += ExpectedPacket(k);
    EXPECT_EQ(Concatenated(SampleFiles(folder_, ".txt")), expected);
    EXPECT_TRUE(SampleFiles(folder_, ".bin").empty());
}

// Both streams last about a second (8000 / 8 and 3000 / 3 are 1000 scans each), so they overlap.
// The different channel counts make samples that land in the wrong module's file show up as a
// mismatch.
TEST_F(LoggerControl, TwoModulesLogIntoOneFolderAtTheSameTime) {
    Connect(a_, LoopbackAddress(0));
    Connect(b_, LoopbackAddress(1));
    ASSERT_TRUE(SetScanParam(a_.cmd, 8, 0, 0, 1000, 8000, 0, 0));
    ASSERT_TRUE(SetScanParam(b_.cmd, 3, 0, 0, 1000, 3000, 0, 0));
    ASSERT_EQ(StartLogger(a_.cmd, a_.data, Text(folder_), 1), 1);
    ASSERT_EQ(StartLogger(b_.cmd, b_.data, Text(folder_), 1), 1);
    ASSERT_TRUE(StartQuelmScan(a_.cmd));
    ASSERT_TRUE(StartQuelmScan(b_.cmd));
    ASSERT_TRUE(WaitEnded(a_.data));
    ASSERT_TRUE(WaitEnded(b_.data));
    ASSERT_EQ(StopLogger(a_.cmd, a_.data), 1);
    ASSERT_EQ(StopLogger(b_.cmd, b_.data), 1);
    // Files without the first module's tag all count as the second's, so a wrongly named file
    // spoils a comparison instead of being passed over.
    std::vector<std::string> ofA, ofB;
    for (const std::string& f : SampleFiles(folder_)) {
        const std::string name = fs::path(f).filename().string();
        (name.rfind(TagOf(a_.address) + "_", 0) == 0 ? ofA : ofB).push_back(f);
    }
    EXPECT_EQ(Concatenated(ofA), ExpectedStream(8, 8000));
    EXPECT_EQ(Concatenated(ofB), ExpectedStream(3, 3000));
}

TEST_F(LoggerControl, AnUnconfiguredModuleIsConfiguredOnce) {
    Connect(a_, LoopbackAddress(0));
    a_.module->clearRecords();
    // An ASSERT inside the lambda leaves only the lambda, so a failed start is reported but the
    // test runs on.
    const std::string printed =
        CaptureStdout([&] { ASSERT_EQ(StartLogger(a_.cmd, a_.data, Text(folder_), 1), 1); });
    EXPECT_EQ(printed, "StartLogger SetScanParam \n");
    // The defaults of a new command entry: 8 channels at 100 scans per second, continuous.
    EXPECT_EQ(a_.module->commandLines(),
              (std::vector<std::string>{"~01PG0C8T0M0", "~01R000100", "~01T0000000000", "~01A0"}));
    EXPECT_TRUE(cmdList->get_Socket_Obj(a_.cmd)->scanConfigured);
    // 3650000 / (100 * 8) is 4562.5, cut to 4562 units of 50 ms, or about 228 seconds.
    EXPECT_EQ(dataList->get_Socket_Obj(a_.data)->noDataTimeout, 4562);
    ASSERT_EQ(StopLogger(a_.cmd, a_.data), 1);
    a_.module->clearRecords();
    const std::string again =
        CaptureStdout([&] { ASSERT_EQ(StartLogger(a_.cmd, a_.data, Text(folder_), 1), 1); });
    EXPECT_EQ(again, "");
    // The flag set by the first start belongs to the command entry and outlives the stop, so the
    // second start sends the module nothing.
    EXPECT_TRUE(a_.module->commandLines().empty());
    ASSERT_EQ(StopLogger(a_.cmd, a_.data), 1);
}

TEST_F(LoggerControl, AModuleThatDoesNotAnswerStillStartsTheAcquisition) {
    Connect(a_, LoopbackAddress(0));
    a_.module->DropReplies(-1);
    const std::string printed =
        CaptureStdout([&] { ASSERT_EQ(StartLogger(a_.cmd, a_.data, Text(folder_), 1), 1); });
    EXPECT_EQ(printed, "StartLogger SetScanParam \n");
    // Without an answer the entry must not pass for configured, even though the acquisition itself
    // is running.
    EXPECT_FALSE(cmdList->get_Socket_Obj(a_.cmd)->scanConfigured);
    EXPECT_EQ(Received(a_.data).state, 1);
    // Replies return before the stop, so that what StopLogger asks the module can be answered.
    a_.module->DropReplies(0);
    ASSERT_EQ(StopLogger(a_.cmd, a_.data), 1);
}

TEST_F(LoggerControl, ClearCntRestartsTheCount) {
    Connect(a_, LoopbackAddress(0));
    // 200 samples a second: slow enough that the count cannot climb back within a
    // descheduled moment of this thread.
    ASSERT_TRUE(SetScanParam(a_.cmd, 2, 0, 0, 100, 0, 0, 0));
    ASSERT_EQ(StartLogger(a_.cmd, a_.data, Text(folder_), 1), 1);
    ASSERT_TRUE(StartQuelmScan(a_.cmd));
    ASSERT_TRUE(WaitFor([&] { return Received(a_.data).count >= 400; }));
    // Clears in mid-stream. The count must drop below the 400 already seen, then climb again while
    // the acquisition stays in state 1.
    ClearCnt(a_.data);
    EXPECT_LT(Received(a_.data).count, 400u);
    ASSERT_TRUE(WaitFor([&] { return Received(a_.data).count >= 100; }));
    EXPECT_EQ(Received(a_.data).state, 1);
    ASSERT_EQ(StopLogger(a_.cmd, a_.data), 1);
    // Clearing the count loses no sample: the files hold the stream from its start.
    const std::string logged = Concatenated(SampleFiles(folder_));
    // At least 400 samples came before the clear and 100 after it, hence 500 samples of 2 bytes.
    EXPECT_GE(logged.size(), 2u * 500u);
    // The length is not known beforehand, so it is taken from the files; a sample missing in the
    // middle would still shift the rest and break the comparison.
    EXPECT_EQ(logged, ExpectedStream(2, logged.size() / 2));
}

// The no-data limit follows the product of rate and channels; above 3.65 M samples per
// second it would truncate to 0 units and end a streaming acquisition at its first empty
// poll, so a positive product gets at least one unit of 50 ms. Only a product of 0 gives 0.
TEST_F(LoggerControl, NoDataLimitIsAtLeastOneUnitWhenThereIsARate) {
    Connect(a_, LoopbackAddress(0));
    struct Case {
        int32_t rate;
        int16_t channels;
        int32_t units;
    };
    // The units are 3650000 / (rate * channels), cut to a whole number: 10000 * 8 gives 45.6, so
    // 45. 456250 * 8 is exactly 3650000 and gives 1; one scan per second more would give 0 and is
    // raised to 1.
    const Case cases[] = {{100, 8, 4562},  {10000, 8, 45},  {456250, 8, 1},
                          {456251, 8, 1},  {500000, 8, 1},  {1000000, 8, 1},
                          {3650000, 1, 1}, {4000000, 1, 1}, {0, 8, 0}};
    for (const Case& c : cases) {
        // Writes the entry's fields directly, so rates can be tried without a SetScanParam
        // exchange with the module.
        OrvaneCmd* cmd = cmdList->get_Socket_Obj(a_.cmd);
        cmd->sampleRate = c.rate;
        cmd->chCnt = c.channels;
        cmd->scanConfigured = true;  // the module is not asked: the limit is the library's own
        ASSERT_EQ(StartLogger(a_.cmd, a_.data, Text(folder_), 1), 1);
        EXPECT_EQ(dataList->get_Socket_Obj(a_.data)->noDataTimeout, c.units)
            << c.rate << " scans/s of " << c.channels << " channels";
        ASSERT_EQ(StopLogger(a_.cmd, a_.data), 1);
    }
}

TEST_F(LoggerControl, UnknownSocketsAreRefused) {
    Connect(a_, LoopbackAddress(0));
    a_.module->clearRecords();
    // Greater than either handle, so it matches neither the command entry nor the data entry.
    const int32_t none = a_.data + a_.cmd + 1000;
    EXPECT_EQ(StartLogger(a_.cmd, none, Text(folder_), 1), -1);
    EXPECT_EQ(StartLogger(none, a_.data, Text(folder_), 1), -1);
    EXPECT_EQ(StopLogger(a_.cmd, none), -1);
    // A marker value: a refused call must leave the caller's variable as it was.
    uint32_t count = 77;
    EXPECT_EQ(GetTCPReceivedCnt(none, &count), -1);
    EXPECT_EQ(count, 77u);
    ClearCnt(none);
    EXPECT_FALSE(SetlogfolderConfig(none, 0, 3));
    // Some refused calls carried a valid command socket, yet none of them may have sent the module
    // anything.
    EXPECT_TRUE(a_.module->commandLines().empty());
    const OrvaneLogger* data = dataList->get_Socket_Obj(a_.data);
    // StartLogger was given this valid data socket with an unknown command socket; the refusal
    // must come before the entry is marked running or gets its tag.
    EXPECT_FALSE(data->running.load());
    EXPECT_STREQ(data->fileTag, "");
    // A never started entry reports 0 received and not running.
    EXPECT_EQ(Received(a_.data).state, 0);
    EXPECT_EQ(Received(a_.data).count, 0u);
}

TEST_F(LoggerControl, ARunningAcquisitionAndAnOverlongFolderAreRefused) {
    Connect(a_, LoopbackAddress(0));
    ASSERT_TRUE(SetScanParam(a_.cmd, 2, 0, 0, 100, 0, 0, 0));
    // The 260 characters alone pass the limit of 254. The refusal must leave the entry fit for the
    // proper start that follows.
    const std::string longFolder = folder_ + "/" + std::string(260, 'x');
    EXPECT_EQ(StartLogger(a_.cmd, a_.data, Text(longFolder), 1), -1);
    ASSERT_EQ(StartLogger(a_.cmd, a_.data, Text(folder_), 1), 1);
    // The receiving thread works on these records, so a refused second start must not replace
    // them; the same address afterwards shows that it did not.
    const auto* records = dataList->get_Socket_Obj(a_.data)->dataFile.get();
    EXPECT_EQ(StartLogger(a_.cmd, a_.data, Text(folder_), 1), -1);
    EXPECT_EQ(dataList->get_Socket_Obj(a_.data)->dataFile.get(), records);
    ASSERT_EQ(StopLogger(a_.cmd, a_.data), 1);
}

TEST_F(LoggerControl, ARestartRightAfterTheStreamEndedWaitsForTheOldThread) {
    Connect(a_, LoopbackAddress(0));
    ASSERT_TRUE(SetScanParam(a_.cmd, 2, 0, 0, 1000, 0, 0, 0));
    // The module closes the data connection after 200 samples, which ends the acquisition without
    // a target or a stop.
    a_.module->CloseDataAfter(200);
    ASSERT_EQ(StartLogger(a_.cmd, a_.data, Text(folder_), 1), 1);
    ASSERT_TRUE(StartQuelmScan(a_.cmd));
    ASSERT_TRUE(WaitEnded(a_.data));
    // The thread now pauses before it closes the sample file; a new start must not change
    // the records under it (ThreadSanitizer and AddressSanitizer watch this).
    ASSERT_EQ(StartLogger(a_.cmd, a_.data, Text(folder_), 1), 1);
    ASSERT_EQ(StopLogger(a_.cmd, a_.data), 1);
    // The second start gets no scan, so the files of both acquisitions together hold just the 200
    // samples of the first.
    EXPECT_EQ(Concatenated(SampleFiles(folder_)), ExpectedStream(2, 200));
    EXPECT_FALSE(LogMessages("Finish Stop").empty());  // the end of the stream
}

TEST_F(LoggerControl, FolderModeTakesEffectAtTheNextStart) {
    Connect(a_, LoopbackAddress(0));
    ASSERT_TRUE(SetScanParam(a_.cmd, 2, 0, 0, 1000, 0, 0, 0));
    ASSERT_EQ(StartLogger(a_.cmd, a_.data, Text(folder_), 1), 1);
    // Falls between the start and the first sample. The sub-folder is made only when a sample file
    // is opened, so a mode looked up that late would put the file in the root and fail below.
    ASSERT_TRUE(SetlogfolderConfig(a_.cmd, 0, 0));
    ASSERT_TRUE(StartQuelmScan(a_.cmd));
    ASSERT_TRUE(WaitFor([&] { return Received(a_.data).count >= 100; }));
    ASSERT_EQ(StopLogger(a_.cmd, a_.data), 1);
    // The running acquisition kept mode 1: one minute sub-folder.
    auto files = SampleFiles(folder_);
    ASSERT_FALSE(files.empty());
    EXPECT_NE(fs::path(files[0]).parent_path(), fs::path(folder_));
    const std::string next = MakeTempFolder("next");
    // Mode 0 is not set again: the value stored during the previous acquisition applies from this
    // start.
    ASSERT_EQ(StartLogger(a_.cmd, a_.data, Text(next), 1), 1);
    ASSERT_TRUE(StartQuelmScan(a_.cmd));
    ASSERT_TRUE(WaitFor([&] { return Received(a_.data).count >= 100; }));
    ASSERT_EQ(StopLogger(a_.cmd, a_.data), 1);
    files = SampleFiles(next);
    ASSERT_FALSE(files.empty());
    EXPECT_EQ(fs::path(files[0]).parent_path(), fs::path(next));
}

TEST_F(LoggerControl, DumpBinaryReadsBackASliceOfALoggedFile) {
    Connect(a_, LoopbackAddress(0));
    ASSERT_TRUE(SetScanParam(a_.cmd, 4, 0, 0, 1000, 400, 0, 0));
    ASSERT_TRUE(SetlogfolderConfig(a_.cmd, 0, 1));
    ASSERT_EQ(StartLogger(a_.cmd, a_.data, Text(folder_), 1), 1);
    ASSERT_TRUE(StartQuelmScan(a_.cmd));
    ASSERT_TRUE(WaitEnded(a_.data));
    ASSERT_EQ(StopLogger(a_.cmd, a_.data), 1);
    const auto files = SampleFiles(folder_);
    ASSERT_EQ(files.size(), 1u);
    const fs::path file(files[0]);
    const std::string stream = ExpectedStream(4, 400);
    std::vector<int16_t> samples(50, 0);
    // Mode 1 puts the file in a minute sub-folder, so the folder to pass is the file's parent and
    // not the root.
    const std::string path = file.parent_path().string();
    const std::string name = file.filename().string();
    // Start and count are in samples, the stream in bytes: samples 100 to 149 are bytes 200 to
    // 299. The return value is the number of samples read.
    EXPECT_EQ(DumpBinary(Text(path), Text(name), 100, 50, samples.data()), 50u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(samples.data()), 100),
              stream.substr(200, 100));
    // Near the end only what is there; at or beyond the end nothing.
    EXPECT_EQ(DumpBinary(Text(path), Text(name), 380, 50, samples.data()), 20u);
    EXPECT_EQ(DumpBinary(Text(path), Text(name), 400, 50, samples.data()), 0u);
    // This start is a byte offset of 8000000000, more than 32 bits can hold, and must still count
    // as beyond the end.
    EXPECT_EQ(DumpBinary(Text(path), Text(name), 4000000000u, 50, samples.data()), 0u);
    // The whole path in `path` with an empty name names the same file.
    const std::string whole = file.string();
    EXPECT_EQ(DumpBinary(Text(whole), Text(""), 0, 50, samples.data()), 50u);
    EXPECT_EQ(DumpBinary(Text(path), Text("missing.bin"), 0, 50, samples.data()), 0u);
    EXPECT_EQ(LogMessages("DumpBinary").front(), "path " + path + ", name " + name + " ");
}
