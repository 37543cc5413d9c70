// The entry itself: construction, copies, Start and Stop without a stream, Show.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "OrvaneLogger/OrvaneLogger.hpp"
#include "OrvaneLogger/frame.hpp"
#include "frame/hires_timer.h"
#include "logger/acquisition_thread.h"
#include "logger/binary_file.h"
#include "logger/text_file.h"
#include "logger_support.h"
#include "peer_fixture.h"
#include "platform/programs.h"
#include "support/listener.h"
#include "support/test_support.h"

using namespace orvane::test;

// Assignment takes every field but the thread record: each is set to a value of its own
// before the copy.
TEST(Entry, AssignmentCopiesEveryField) {
    auto source = std::make_unique<OrvaneLogger>(Text("10.9.8.7"), 10007);
    source->skt = 41;
    source->connected = true;
    std::snprintf(source->fileTag, sizeof source->fileTag, "%s", "tag_7");
    source->sampleRate = 2000;
    source->trigMode = 8;
    source->gain = 3;
    source->chCnt = 5;
    source->scanMode = 2;
    source->acqMode = 1;
    source->fileOpened = true;
    source->targetCnt = 777;
    source->totalRead.store(555);
    source->continuous = true;
    source->noDataTimeout = 9;
    source->hasData = true;
    source->fileMinutes = 15;
    source->dataFile = Shared<BinaryFile>::Make("C:\\x\\", "a.bin", "");
    source->intervalLog = Shared<TextFile>::Make("C:\\x\\", "i.txt");
    source->folderMode = 4;
    source->retryCnt = 6;
    source->running.store(true);
    for (int i = 0; i < OrvaneLogger::kRxBufferSize; ++i)
        source->rxBuf[i] = static_cast<uint8_t>(i * 7 + 1);

    auto copy = std::make_unique<OrvaneLogger>();
    *copy = *source;
    EXPECT_STREQ(copy->ip, "10.9.8.7");
    EXPECT_EQ(copy->port, 10007);
    EXPECT_EQ(copy->skt, 41);
    EXPECT_TRUE(copy->connected);
    EXPECT_STREQ(copy->fileTag, "tag_7");
    EXPECT_EQ(copy->sampleRate, 2000);
    EXPECT_EQ(copy->trigMode, 8);
    EXPECT_EQ(copy->gain, 3);
    EXPECT_EQ(copy->chCnt, 5);
    EXPECT_EQ(copy->scanMode, 2);
    EXPECT_EQ(copy->acqMode, 1);
    EXPECT_TRUE(copy->fileOpened);
    EXPECT_EQ(copy->targetCnt, 777u);
    EXPECT_EQ(copy->totalRead.load(), 555u);
    EXPECT_TRUE(copy->continuous);
    EXPECT_EQ(copy->noDataTimeout, 9);
    EXPECT_TRUE(copy->hasData);
    EXPECT_EQ(copy->fileMinutes, 15);
    EXPECT_EQ(copy->fileTimer, source->fileTimer);
    EXPECT_EQ(copy->rxTimer, source->rxTimer);
    EXPECT_EQ(copy->dataFile, source->dataFile);
    EXPECT_EQ(copy->intervalLog, source->intervalLog);
    EXPECT_EQ(copy->folderMode, 4);
    EXPECT_EQ(copy->retryCnt, 6);
    EXPECT_EQ(std::memcmp(copy->rxBuf, source->rxBuf, sizeof copy->rxBuf), 0);
    EXPECT_TRUE(copy->running.load());
    // The thread record is shared as the other handles are (shown with a running entry).
    copy->skt = -1;  // the copy must not close the source's (made-up) socket
    source->skt = -1;
}

TEST(Entry, ConstructionGivesTheDocumentedValues) {
    auto entry = std::make_unique<OrvaneLogger>();
    EXPECT_STREQ(entry->ip, "127.0.0.1");
    EXPECT_EQ(entry->port, 10000);
    EXPECT_EQ(entry->skt, -1);
    EXPECT_FALSE(entry->connected);
    EXPECT_STREQ(entry->fileTag, "");
    EXPECT_EQ(entry->sampleRate, 100);
    EXPECT_EQ(entry->chCnt, 1);
    EXPECT_EQ(entry->trigMode, 0);
    EXPECT_EQ(entry->targetCnt, 0u);
    EXPECT_EQ(entry->totalRead.load(), 0u);
    EXPECT_FALSE(entry->running.load());
    EXPECT_FALSE(entry->hasData);
    EXPECT_TRUE(entry->fileTimer);
    EXPECT_TRUE(entry->rxTimer);
    EXPECT_NE(entry->fileTimer, entry->rxTimer);
    EXPECT_FALSE(entry->dataFile);
    EXPECT_FALSE(entry->intervalLog);
    EXPECT_FALSE(entry->hThread);

    auto other = std::make_unique<OrvaneLogger>(Text("10.1.2.3"), 10001);
    EXPECT_STREQ(other->ip, "10.1.2.3");
    EXPECT_EQ(other->port, 10001);
}

TEST(Entry, OverlongAddressIsCutAtItsField) {
    const std::string address(400, '1');
    auto entry = std::make_unique<OrvaneLogger>(Text(address), 10000);
    EXPECT_EQ(std::strlen(entry->ip), 255u);
}

TEST(Entry, CopiesShareStopwatchesAndRecordsAndAreReleasedAfterTheLast) {
    const std::string root = MakeTempFolder("copies");
    auto entry = std::make_unique<OrvaneLogger>(Text("10.0.0.7"), 10000);
    Prepare(*entry, EntrySettings{}, root);
    entry->totalRead.store(1234);
    entry->rxBuf[0] = 0x5A;
    entry->rxBuf[OrvaneLogger::kRxBufferSize - 1] = 0xA5;

    // Entries are copied by assignment, as the lists copy them.
    auto copy = std::make_unique<OrvaneLogger>();
    *copy = *entry;
    OrvaneLogger assigned;
    assigned = *entry;
    for (const OrvaneLogger* e : {copy.get(), &assigned}) {
        EXPECT_STREQ(e->ip, "10.0.0.7");
        EXPECT_STREQ(e->fileTag, "10_0_0_7");
        EXPECT_EQ(e->totalRead.load(), 1234u);
        EXPECT_EQ(e->rxBuf[0], 0x5A);
        EXPECT_EQ(e->rxBuf[OrvaneLogger::kRxBufferSize - 1], 0xA5);
        EXPECT_EQ(e->fileTimer, entry->fileTimer);
        EXPECT_EQ(e->rxTimer, entry->rxTimer);
        EXPECT_EQ(e->dataFile, entry->dataFile);
        EXPECT_EQ(e->intervalLog, entry->intervalLog);
    }
    EXPECT_EQ(entry->fileTimer.use_count(), 3u);
    EXPECT_EQ(entry->dataFile.use_count(), 3u);

    // Resetting the copy's stopwatch resets the original's: they are one.
    const HiResTimer reference;
    orvane::platform::SleepMs(20);
    copy->rxTimer->Reset();
    EXPECT_LE(entry->rxTimer->ElapsedMs(), reference.ElapsedMs() - 20.0);

    copy.reset();
    EXPECT_EQ(entry->fileTimer.use_count(), 2u);
    EXPECT_TRUE(entry->dataFile);
}

TEST_F(EntryConnected, WithoutPacketsTheThreadWaitsUntilStopAndMakesNoFile) {
    ClearLog();
    entry_->noDataTimeout = 0;  // no limit applies before the first packet
    entry_->targetCnt = 1000;
    ASSERT_TRUE(entry_->Start());
    EXPECT_FALSE(entry_->continuous);
    EXPECT_TRUE(entry_->running.load());
    orvane::platform::SleepMs(300);
    EXPECT_TRUE(entry_->running.load());
    EXPECT_TRUE(entry_->Stop());
    EXPECT_FALSE(entry_->running.load());
    EXPECT_TRUE(entry_->Stop());
    EXPECT_TRUE(OpenedFiles().empty());
    EXPECT_TRUE(LogMessages("Finish Stop").empty());
    // Only the interval log was written.
    const std::vector<std::string> files = ListFiles(root_);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(std::filesystem::path(files[0]),
              std::filesystem::path(root_ + "/" + TagOf(address_)));
    EXPECT_EQ(entry_->totalRead.load(), 0u);
}

TEST_F(EntryConnected, EveryStartAppendsOneHeaderLineToTheIntervalLog) {
    for (int i = 0; i < 3; ++i) {
        entry_->targetCnt = i == 0 ? 0 : 1000;
        ASSERT_TRUE(entry_->Start());
        EXPECT_EQ(entry_->continuous, i == 0);
        EXPECT_TRUE(entry_->Stop());
        EXPECT_FALSE(entry_->intervalLog->isOpen);
    }
    const std::string header = "Interval, ReadCnt, TotalRead\r\n";
    EXPECT_EQ(ReadFile(root_ + "/" + TagOf(address_)), header + header + header);
}

TEST_F(EntryConnected, StartAgainEndsTheEarlierThreadFirst) {
    ASSERT_TRUE(entry_->Start());
    ASSERT_TRUE(entry_->Start());  // a second Start on a running entry
    EXPECT_TRUE(entry_->running.load());
    EXPECT_TRUE(entry_->Stop());
}

TEST_F(EntryConnected, CopyOfARunningEntryNeitherStopsItNorClosesItsSocket) {
    ASSERT_TRUE(entry_->Start());
    // Until a packet comes the thread only reads the entry, so it can be copied meanwhile;
    // nothing is sent before Stop, so the thread never writes while the copy exists.
    auto copy = std::make_unique<OrvaneLogger>();
    *copy = *entry_;
    EXPECT_EQ(copy->hThread, entry_->hThread);
    copy.reset();
    EXPECT_TRUE(entry_->running.load());
    EXPECT_FALSE(entry_->hThread->finished.load());  // the thread still runs
    EXPECT_TRUE(entry_->Stop());
    EXPECT_EQ(entry_->hThread->thread, nullptr);  // joined and released by its owner
    // The socket is still open, and still the entry's.
    ASSERT_TRUE(orvane::platform::SendAll(peer_, "ab", 2));
    ASSERT_TRUE(WaitFor([&] { return IsDataAvailable(entry_->skt); }));
    char bytes[2] = {};
    EXPECT_EQ(orvane::platform::Recv(entry_->skt, bytes, 2), 2);
    EXPECT_EQ(std::string(bytes, 2), "ab");
}

TEST_F(EntryConnected, AssigningOverARunningEntryEndsItsThreadFirst) {
    ASSERT_TRUE(entry_->Start());
    const int32_t socket = entry_->skt;
    OrvaneLogger fresh;
    *entry_ = fresh;
    EXPECT_FALSE(entry_->running.load());
    EXPECT_EQ(entry_->skt, -1);
    EXPECT_FALSE(entry_->hThread);
    orvane::platform::CloseSocket(socket);
}

TEST_F(EntryConnected, DestroyingARunningEntryJoinsItsThread) {
    ASSERT_TRUE(entry_->Start());
    ClearLog();
    entry_.reset();
    EXPECT_EQ(LogMessages("Orvane_Data"), std::vector<std::string>{" Destructor"});
    EXPECT_EQ(LogMessages("OrvaneLogger"), std::vector<std::string>{" Close Socket"});
    EXPECT_EQ(LogMessages("CloseTcp"), std::vector<std::string>{"tcp"});
    // The peer sees the connection closed.
    EXPECT_EQ(ReceiveBytes(peer_, 1, 5000), "");
}

TEST_F(EntryConnected, CloseLogsAndClosesTheSocketButKeepsItsValue) {
    ClearLog();
    const int32_t socket = entry_->skt;
    entry_->Close();
    EXPECT_EQ(entry_->skt, socket);
    EXPECT_TRUE(entry_->connected);
    EXPECT_EQ(LogMessages("OrvaneLogger"), std::vector<std::string>{" Close Socket"});
    EXPECT_EQ(ReceiveBytes(peer_, 1, 5000), "");
    entry_->skt = -1;  // closed already: the destructor must not close a reused number
}

// Show holds the caller for about ten seconds: it runs as a test of its own.
TEST(EntryShow, LONG_WritesOneHundredTicksLines) {
    auto entry = std::make_unique<OrvaneLogger>();
    ClearLog();
    entry->Show();
    const std::vector<std::string> lines = LogMessages("Ticks");
    ASSERT_EQ(lines.size(), 100u);
    double previous = 0.0;
    for (int i = 0; i < 100; ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, std::regex(R"(\[(\d+)\] (\d+\.\d{6}))")))
            << lines[i];
        EXPECT_EQ(std::stoi(m[1]), i);
        const double ms = std::stod(m[2]);
        // Each line comes at least 100 ms after the previous one (the pauses are 100 ms).
        EXPECT_GE(ms, previous + 99.0) << lines[i];
        previous = ms;
    }
}
