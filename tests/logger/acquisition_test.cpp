// Acquisitions against the simulated module over loopback, checking every byte of the
// sample files, the acknowledgements and the log lines.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

#include "OrvaneLogger/OrvaneLogger.hpp"
#include "OrvaneLogger/frame.hpp"
#include "OrvaneLogger/orvane.h"
#include "frame/hires_timer.h"
#include "logger/binary_file.h"
#include "logger/text_file.h"
#include "logger_support.h"
#include "platform/programs.h"
#include "sim/sim.h"
#include "support/listener.h"
#include "support/module.h"
#include "support/platform_facts.h"
#include "support/test_support.h"

using namespace orvane::test;
namespace sim = orvane::sim;

namespace {

// What the module streams: its own scan settings, which may differ from the entry's.
struct ModuleScan {
    int chCnt = 4;
    int trigMode = 0;
    // Counts samples over all channels, or packets in trigger mode 8. Zero makes the module stream
    // until it is stopped, so the end of such an acquisition has to come from the entry's side.
    uint32_t targetCnt = 0;
    int32_t sampleRate = 100;
    // True sends the data without pacing, so that a small stream can arrive in one receive. False
    // spreads it out at sampleRate, which gives several receives.
    bool fast = true;
};

// Runs one data entry against one simulated module, without the client lists. A test calls
// Connect, then Start, sets up stalls or cuts on the module, and only then calls StartScan,
// because samples flow as soon as the scan is accepted. Afterwards it waits with WaitEnded and
// compares files, acknowledgements and log lines.
class Acquisition : public ::testing::Test {
protected:
    // The log is cleared last, so that the lines a test counts come from its own acquisition and
    // not from an earlier test or from this set-up.
    void SetUp() override {
        module_ = StartModule(address_);
        ASSERT_NE(module_, nullptr);
        root_ = MakeTempFolder("run");
        ClearLog();
    }

    // The entry goes first, while the module still runs, so its thread has ended before the other
    // side disappears. This also runs after a failed or skipped test, where the thread may still
    // be active.
    void TearDown() override {
        entry_.reset();  // joins the thread and closes the data connection
        if (command_ >= 0) CloseTcp(command_);
        module_->Stop();
    }

    // A data entry connected to the module and prepared as StartLogger prepares it.
    OrvaneLogger& Connect(const EntrySettings& settings) {
        // A second call destroys the earlier entry and leaves references to it dangling. The
        // socket check below is an EXPECT because gtest's ASSERT macros need a function returning
        // void, and this one returns a reference.
        entry_ = std::make_unique<OrvaneLogger>(Text(address_), 10000);
        entry_->skt = OpenTcp(Text(address_), 10000);
        EXPECT_GE(entry_->skt, 0);
        entry_->connected = true;
        Prepare(*entry_, settings, root_);
        return *entry_;
    }

    // Sets the module's scan and starts it with "~01S" on a command connection.
    void StartScan(const ModuleScan& scan) {
        // Starts from the module's present state and changes four fields, so its other settings
        // stay as they were.
        sim::ScanState state = module_->state();
        state.chCnt = scan.chCnt;
        state.trigMode = scan.trigMode;
        state.targetCnt = scan.targetCnt;
        state.sampleRate = scan.sampleRate;
        module_->setState(state);
        module_->SetFast(scan.fast);
        // The command connection is opened at the first scan and reused by later ones in the same
        // test; TearDown closes it.
        if (command_ < 0) command_ = OpenTcp(Text(address_), 9999);
        ASSERT_GE(command_, 0);
        ASSERT_TRUE(orvane::platform::SendAll(command_, "~01S\r", 5));
        // Reading the whole four-byte reply confirms that the scan was accepted and leaves none of
        // it to be mistaken for the next reply. A fatal failure in this helper returns from the
        // helper only, so the calling test still goes on to its next line.
        ASSERT_EQ(ReceiveBytes(command_, 4), "!01\r");
    }

    // Tells only that the running flag has dropped. The thread may close its file a little later,
    // so tests that do not call Stop poll Files() instead of reading it once.
    bool WaitEnded(int timeoutMs = 30000) {
        return WaitFor([&] { return !entry_->running.load(); }, timeoutMs);
    }

    // Comparing this whole vector with an expected one checks the number of files, their order and
    // every byte at once.
    std::vector<std::string> Files() const { return OpenedFileContents(root_); }

    // The words the module has been acknowledged, once it has seen at least `words` of
    // them: its records follow the entry's sends with a delay of their own.
    uint64_t AcknowledgedWords(uint64_t words) const {
        // The result is dropped on purpose: if the wait times out, the sum comes out too small and
        // the caller's comparison fails with both figures. A sum that is too large shows up in the
        // same way.
        module_->WaitForAcknowledged(words, 10000);
        const std::vector<uint32_t> acks = module_->acknowledgements();
        return std::accumulate(acks.begin(), acks.end(), uint64_t{0});
    }

    std::string address_ = LoopbackAddress(0);
    std::unique_ptr<sim::Module> module_;
    std::unique_ptr<OrvaneLogger> entry_;
    // Negative means not opened yet; both StartScan and TearDown test for that.
    orvane::platform::Socket command_ = -1;
    // Handed to Prepare by Connect, so a test that wants another root has to assign it before
    // calling Connect.
    std::string root_;
};

}  // namespace

TEST_F(Acquisition, PacedStreamReachesItsTargetAndLeavesTheFileForStop) {
    EntrySettings settings;
    settings.targetCnt = 3000;
    OrvaneLogger& entry = Connect(settings);
    ASSERT_TRUE(entry.Start());
    StartScan({4, 0, 3000, 500, false});
    ASSERT_TRUE(WaitEnded());

    // Checked before Stop, to show that the thread reached the target and ended by itself.
    EXPECT_EQ(entry.totalRead.load(), 3000u);
    EXPECT_EQ(LogMessages("Finish Stop"), std::vector<std::string>{"trigMode 0,totalRead 3000"});
    EXPECT_EQ(AcknowledgedWords(3000), 3000u);
    EXPECT_TRUE(module_->acknowledgementsMatch());
    EXPECT_GT(module_->acknowledgements().size(), 1u);  // paced: several receives
    ASSERT_EQ(OpenedFiles().size(), 1u);
    EXPECT_TRUE(entry.dataFile->isOpen);  // the target leaves the file for Stop

    EXPECT_TRUE(entry.Stop());
    EXPECT_FALSE(entry.dataFile->isOpen);
    EXPECT_EQ(Files(), std::vector<std::string>{sim::ExpectedStream(4, 3000)});
    // The interval log lies beside the sample file and holds nothing but its header after this
    // run.
    EXPECT_EQ(ReadFile(root_ + "/" + TagOf(address_)), "Interval, ReadCnt, TotalRead\r\n");
    EXPECT_TRUE(LogMessages("Check data number").empty());
}

// The module offers 4000 samples and the entry wants 1000, so it may take only 2000 of the 8000
// bytes waiting. A receive that took more would show in the acknowledged sum, in totalRead and in
// the file.
TEST_F(Acquisition, ReceiveNearTheTargetAsksForTheRemainingSamplesOnly) {
    EntrySettings settings;
    settings.targetCnt = 1000;
    OrvaneLogger& entry = Connect(settings);
    ASSERT_TRUE(entry.Start());
    StartScan({4, 0, 4000, 100, true});  // one piece of 4000 samples
    ASSERT_TRUE(WaitEnded());
    EXPECT_EQ(AcknowledgedWords(1000), 1000u);
    EXPECT_EQ(entry.totalRead.load(), 1000u);
    EXPECT_EQ(LogMessages("Finish Stop"), std::vector<std::string>{"trigMode 0,totalRead 1000"});
    entry.Stop();
    EXPECT_EQ(Files(), std::vector<std::string>{sim::ExpectedStream(4, 1000)});
}

// The module has no target of its own here, so only the entry can end the run. The log line has
// the same wording as for a closed connection (see ConnectionEnd), although this module is still
// streaming.
TEST_F(Acquisition, TriggerModeThreeEndsOnTheEmptyReceiveAfterItsTarget) {
    EntrySettings settings;
    settings.trigMode = 3;
    settings.targetCnt = 1000;
    OrvaneLogger& entry = Connect(settings);
    ASSERT_TRUE(entry.Start());
    StartScan({4, 3, 0, 100, true});  // streams until stopped
    ASSERT_TRUE(WaitEnded());
    EXPECT_EQ(
        LogMessages("Finish Stop"),
        std::vector<std::string>{"IsDataAvailable but no data read trigMode 3,totalRead 1000"});
    EXPECT_EQ(AcknowledgedWords(1000), 1000u);
    // The thread closes the file itself after its pause.
    EXPECT_TRUE(
        WaitFor([&] { return Files() == std::vector<std::string>{sim::ExpectedStream(4, 1000)}; }));
}

TEST_F(Acquisition, ContinuousAcquisitionEndsSilentlyAfterOneNoDataLimit) {
    EntrySettings settings;
    settings.chCnt = 8;
    // The setting counts steps of 50 ms, so 4 gives 200 ms. With no target set the entry is
    // continuous, and the silence after the module's 40000 samples ends it without either log
    // line.
    settings.noDataTimeout = 4;  // 200 ms
    OrvaneLogger& entry = Connect(settings);
    ASSERT_TRUE(entry.Start());
    EXPECT_TRUE(entry.continuous);
    StartScan({8, 0, 40000, 100, true});
    ASSERT_TRUE(WaitEnded());
    EXPECT_EQ(entry.totalRead.load(), 40000u);
    EXPECT_TRUE(LogMessages("Finish Stop").empty());
    EXPECT_TRUE(LogMessages("RunThread has data wait timeout").empty());
    EXPECT_EQ(AcknowledgedWords(40000), 40000u);
    EXPECT_TRUE(module_->acknowledgementsMatch());
    EXPECT_TRUE(WaitFor(
        [&] { return Files() == std::vector<std::string>{sim::ExpectedStream(8, 40000)}; }));
}

// Before the first packet, and in trigger mode 1 at any time, there is no time limit.
struct NoDataLimitCase {
    const char* name;
    int32_t trigMode;
    // Whether the acquisition ends by itself once the module falls silent.
    bool ends;
    friend void PrintTo(const NoDataLimitCase& c, std::ostream* out) { *out << c.name; }
};

class NoDataLimit : public Acquisition, public ::testing::WithParamInterface<NoDataLimitCase> {};

TEST_P(NoDataLimit, AppliesAfterTheFirstPacketExceptInTriggerModeOne) {
    const NoDataLimitCase& c = GetParam();
    EntrySettings settings;
    settings.trigMode = c.trigMode;
    settings.noDataTimeout = 0;  // the shortest limit there is
    OrvaneLogger& entry = Connect(settings);
    ASSERT_TRUE(entry.Start());
    StartScan({4, 0, 100, 100, true});
    // The limit starts to apply with the first packet, so the test makes sure that the samples
    // have been received and acknowledged before it judges the silence that follows.
    ASSERT_TRUE(module_->WaitForAcknowledged(100, 10000));
    if (c.ends) {
        EXPECT_TRUE(WaitEnded());
    } else {
        // The thread waits until its own clock of the time without data is far beyond
        // twelve limits of 0 ms and their eleven 5 ms pauses, and still runs.
        ASSERT_TRUE(WaitFor([&] { return entry.rxTimer && entry.rxTimer->ElapsedMs() > 500; }));
        // Eleven pauses of 5 ms make 55 ms, so a limit that applied in this mode would have ended
        // the thread long before the 500 ms waited above.
        EXPECT_TRUE(entry.running.load());
        EXPECT_TRUE(LogMessages("RunThread has data wait timeout").empty());
        entry.Stop();
    }
    // Polled because in the ending case nobody calls Stop, and the thread closes its file some
    // time after the running flag drops.
    EXPECT_TRUE(
        WaitFor([&] { return Files() == std::vector<std::string>{sim::ExpectedStream(4, 100)}; }));
}

INSTANTIATE_TEST_SUITE_P(Modes, NoDataLimit,
                         ::testing::Values(NoDataLimitCase{"TriggerModeZeroEnds", 0, true},
                                           NoDataLimitCase{"TriggerModeOneWaits", 1, false}),
                         [](const ::testing::TestParamInfo<NoDataLimitCase>& info) {
                             return std::string(info.param.name);
                         });

// File changes at every receive (fileMinutes 0), with receives the module cuts as given.
struct FileChangeCase {
    const char* name;
    int32_t chCnt;        // the entry's channels
    int moduleChCnt;      // the module's (0 channels stream as 1)
    uint32_t samples;     // the target of both
    // Counted in samples: 13 of 14 makes the entry see one receive of 13 and, after the stall, one
    // of 1.
    uint64_t stallAfter;  // 0 = one receive
    // Samples expected in each file, in the order of opening. A final 0 is the file opened by the
    // last change, which received nothing.
    std::vector<uint32_t> fileSamples;
    std::vector<std::string> checkLines;
    friend void PrintTo(const FileChangeCase& c, std::ostream* out) { *out << c.name; }
};

class FileChange : public Acquisition, public ::testing::WithParamInterface<FileChangeCase> {};

// With fileMinutes 0 a file change is due at every receive. The samples after the last whole scan
// move to the new file, so each file that is followed by another ends on a scan boundary.
TEST_P(FileChange, KeepsWholeScansInEveryFile) {
    const FileChangeCase& c = GetParam();
    EntrySettings settings;
    settings.chCnt = c.chCnt;
    settings.targetCnt = c.samples;
    settings.fileMinutes = 0;
    OrvaneLogger& entry = Connect(settings);
    ASSERT_TRUE(entry.Start());
    // Has to be set before the scan starts, since the few samples of these cases may be sent at
    // once.
    if (c.stallAfter > 0) module_->StallStreamAfter(c.stallAfter, 300);
    StartScan({c.moduleChCnt, 0, c.samples, 100, true});
    ASSERT_TRUE(WaitEnded());
    entry.Stop();

    EXPECT_EQ(LogMessages("Check data number"), c.checkLines);
    const std::string stream = sim::ExpectedStream(static_cast<uint32_t>(c.moduleChCnt), c.samples);
    std::vector<std::string> expected;
    size_t at = 0;
    // Cuts the stream at two bytes a sample: {8, 6} gives bytes 0 to 15 and 16 to 27. For a final
    // 0 the position equals the stream's length, which substr accepts and answers with an empty
    // string.
    for (uint32_t n : c.fileSamples) {
        expected.push_back(stream.substr(at, n * 2));
        at += n * 2;
    }
    EXPECT_EQ(Files(), expected);
}

// In the third case the first receive brings 13 samples of 8 channels: 13 % 8 leaves 5, so 8 stay
// in the first file and 5 open the second. The next receive brings 1 sample, total 14, left 6. The
// unfinished scan began before this receive, so the change waits and the second file ends with 5 +
// 1 = 6. A change with a remainder logs its line twice, one without logs it once.
INSTANTIATE_TEST_SUITE_P(
    Receives, FileChange,
    ::testing::Values(
        FileChangeCase{"ReceiveEndsOnAScan", 4, 4, 12, 0, {12, 0}, {"totalRead 12,ChCnt 4 left 0"}},
        FileChangeCase{"ReceiveEndsInsideAScan",
                       4,
                       4,
                       13,
                       0,
                       {12, 1},
                       {"totalRead 13,ChCnt 4 left 1", "totalRead 13,ChCnt 4 left 1"}},
        FileChangeCase{"ReceiveShorterThanTheUnfinishedScan",
                       8,
                       8,
                       14,
                       13,
                       {8, 6},
                       {"totalRead 13,ChCnt 8 left 5", "totalRead 13,ChCnt 8 left 5",
                        "totalRead 14,ChCnt 8 left 6, file change waits for the next scan"}},
        FileChangeCase{"NoChannels", 0, 1, 5, 0, {5, 0}, {"totalRead 5,ChCnt 0 left 0"}}),
    [](const ::testing::TestParamInfo<FileChangeCase>& info) {
        return std::string(info.param.name);
    });

// How the stream is cut into receives is not known beforehand, so the files are checked by rule
// and not against a list. 50000 samples of 6 channels are 8333 scans and 2 samples over, so the
// stream itself ends inside a scan.
TEST_F(Acquisition, ManyFileChangesKeepEveryScanWholeAndEverySample) {
    EntrySettings settings;
    settings.chCnt = 6;
    settings.targetCnt = 50000;
    settings.fileMinutes = 0;
    OrvaneLogger& entry = Connect(settings);
    ASSERT_TRUE(entry.Start());
    StartScan({6, 0, 50000, 100, true});
    ASSERT_TRUE(WaitEnded());
    entry.Stop();
    const std::vector<std::string> files = Files();
    EXPECT_GT(files.size(), 2u);
    EXPECT_EQ(CheckFilesHoldStream(files, sim::ExpectedStream(6, 50000), 6), "");
    // Counting what is really in the folder shows that no file exists beyond those the entry
    // reported opening.
    EXPECT_EQ(ListFiles(root_).size(), files.size() + 1);  // and the interval log
}

// In trigger mode 8 the target and totalRead count packets, not samples, while the
// acknowledgements still count 16-bit words. Packets are never split at scan boundaries, so the
// scan check logs nothing.
TEST_F(Acquisition, PacketModeWritesEachPacketOnceAndCountsPackets) {
    EntrySettings settings;
    settings.trigMode = 8;
    settings.targetCnt = 6;
    settings.fileMinutes = 0;  // a new file after every packet
    OrvaneLogger& entry = Connect(settings);
    ASSERT_TRUE(entry.Start());
    StartScan({4, 8, 6, 100, true});
    ASSERT_TRUE(WaitEnded());
    entry.Stop();

    EXPECT_EQ(entry.totalRead.load(), 6u);
    EXPECT_EQ(LogMessages("Finish Stop"), std::vector<std::string>{"trigMode 8,totalRead 6"});
    std::vector<uint32_t> acks;
    std::vector<std::string> expected;
    for (uint32_t k = 0; k < 6; ++k) {
        expected.push_back(sim::ExpectedPacket(k));
        // A packet is acknowledged by its size in words, which is its bytes divided by two.
        acks.push_back(static_cast<uint32_t>(expected.back().size() / 2));
    }
    expected.emplace_back();  // the file opened after the last packet
    // Called only for its wait: the list compared next is complete once the module has seen the
    // words of all six packets. That list, unlike the sum, also proves one acknowledgement for
    // each packet.
    AcknowledgedWords(std::accumulate(acks.begin(), acks.end(), uint64_t{0}));
    EXPECT_EQ(module_->acknowledgements(), acks);
    EXPECT_EQ(Files(), expected);
    for (const std::string& name : OpenedFiles()) {
        EXPECT_EQ(name.substr(name.size() - 4), ".txt") << name;
    }
    EXPECT_TRUE(LogMessages("Check data number").empty());
}

// Odd-sized receives: the byte of a sample whose second byte has not arrived waits for it.
class OddSplit : public Acquisition, public ::testing::WithParamInterface<int32_t> {};

// Runs with one file and with a file change at every receive, because a byte held back for its
// other half must also survive the change and land in the right file.
TEST_P(OddSplit, StreamLandsByteExact) {
    EntrySettings settings;
    settings.targetCnt = 5000;
    settings.fileMinutes = GetParam();
    OrvaneLogger& entry = Connect(settings);
    ASSERT_TRUE(entry.Start());
    module_->OddByteSegmentAfter(1001);
    StartScan({4, 0, 5000, 100, true});
    ASSERT_TRUE(WaitEnded());
    entry.Stop();
    EXPECT_EQ(LogMessages("Finish Stop"), std::vector<std::string>{"trigMode 0,totalRead 5000"});
    EXPECT_EQ(AcknowledgedWords(5000), 5000u);
    EXPECT_TRUE(module_->acknowledgementsMatch());
    const std::vector<std::string> files = Files();
    EXPECT_EQ(CheckFilesHoldStream(files, sim::ExpectedStream(4, 5000), 4), "");
    // With fileMinutes 0 the number of files depends on how the receives fall, so it is checked
    // only when no change is due.
    if (GetParam() > 0) {
        EXPECT_EQ(files.size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(FileMinutes, OddSplit, ::testing::Values(10, 0),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return info.param == 0 ? std::string("FileChangeAtEveryReceive")
                                                    : std::string("OneFile");
                         });

// After 1000 samples comes half a sample and then nothing. The lone byte must not be taken for the
// end of the connection, nor be counted, acknowledged or written: the run ends by its data wait
// limit, with 2000 bytes in the file.
TEST_F(Acquisition, SingleByteReceiveDoesNotEndTheAcquisition) {
    EntrySettings settings;
    settings.targetCnt = 5000;
    settings.noDataTimeout = 1;
    OrvaneLogger& entry = Connect(settings);
    ASSERT_TRUE(entry.Start());
    module_->SendSingleByteAfter(1000);
    StartScan({4, 0, 5000, 100, true});
    ASSERT_TRUE(WaitEnded());
    EXPECT_TRUE(LogMessages("Finish Stop").empty());
    EXPECT_EQ(LogMessages("RunThread has data wait timeout").size(), 1u);
    EXPECT_EQ(entry.totalRead.load(), 1000u);
    EXPECT_EQ(AcknowledgedWords(1000), 1000u);
    EXPECT_TRUE(
        WaitFor([&] { return Files() == std::vector<std::string>{sim::ExpectedStream(4, 1000)}; }));
}

// In either poll: a long wait must not stretch the limits, since twelve waits of 1000 ms
// would take twelve seconds.
class ShortStream : public Acquisition, public ::testing::WithParamInterface<int32_t> {};

TEST_P(ShortStream, EndsAfterTwelveLimits) {
    ASSERT_EQ(SetDataPollWait(GetParam()), 0);
    EntrySettings settings;
    settings.targetCnt = 2000;
    settings.noDataTimeout = 1;  // 50 ms
    OrvaneLogger& entry = Connect(settings);
    ASSERT_TRUE(entry.Start());
    StartScan({4, 0, 1000, 100, true});
    ASSERT_TRUE(module_->WaitForAcknowledged(1000, 10000));
    const auto acknowledged = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitEnded());
    const auto waited = std::chrono::steady_clock::now() - acknowledged;
    // Twelve full limits of 50 ms lie between the last packet and the end (less the time
    // the acknowledgement took to be seen here).
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count(), 550);
    // Half of the twelve seconds that twelve waits of 1000 ms would take, so a stretched limit
    // fails while a slow machine still has room.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count(), 6000);

    const std::vector<std::string> lines = LogMessages("RunThread has data wait timeout");
    ASSERT_EQ(lines.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The measured ticks in the middle vary, which is why head and tail are compared apart.
    EXPECT_EQ(lines[0].rfind("job  no Data timeout 1  ticks ", 0), 0u) << lines[0];
    const std::string tail = ", samplerate 100,  total 1000, retryCnt 11";
    // Without this check a shorter line would make the subtraction below wrap around, and substr
    // would throw.
    ASSERT_GT(lines[0].size(), tail.size());
    EXPECT_EQ(lines[0].substr(lines[0].size() - tail.size()), tail) << lines[0];
    // Parsing stops at the comma after the number. The value may not be below the limit of 1 x 50
    // ms.
    const double ticks =
        std::stod(lines[0].substr(std::string("job  no Data timeout 1  ticks ").size()));
    EXPECT_GE(ticks, 50.0);
    EXPECT_TRUE(LogMessages("Finish Stop").empty());
    EXPECT_TRUE(
        WaitFor([&] { return Files() == std::vector<std::string>{sim::ExpectedStream(4, 1000)}; }));
}

INSTANTIATE_TEST_SUITE_P(PollWaits, ShortStream, ::testing::Values(0, 1000),
                         [](const auto& info) { return "Wait" + std::to_string(info.param); });

// Twelve limits of 50 ms come to 600 ms, twice the stall. The silence therefore uses up some
// retries, and the stream must then go on to its target with no sample lost.
TEST_F(Acquisition, StallShorterThanTwelveLimitsIsWaitedOut) {
    EntrySettings settings;
    settings.targetCnt = 2000;
    settings.noDataTimeout = 1;  // 50 ms: the stall lasts about six limits
    OrvaneLogger& entry = Connect(settings);
    ASSERT_TRUE(entry.Start());
    module_->StallStreamAfter(1000, 300);
    StartScan({4, 0, 2000, 100, true});
    ASSERT_TRUE(WaitEnded());
    entry.Stop();
    EXPECT_EQ(LogMessages("Finish Stop"), std::vector<std::string>{"trigMode 0,totalRead 2000"});
    EXPECT_TRUE(LogMessages("RunThread has data wait timeout").empty());
    EXPECT_EQ(Files(), std::vector<std::string>{sim::ExpectedStream(4, 2000)});
}

// The module ends the connection in the middle of the scan.
struct ConnectionEndCase {
    const char* name;
    // True breaks the connection off with a reset, false closes it in order. The entry sees a
    // failed receive in the first case and an empty one in the second, and logs a different
    // message for each.
    bool reset;
    const char* message;
    friend void PrintTo(const ConnectionEndCase& c, std::ostream* out) { *out << c.name; }
};

class ConnectionEnd : public Acquisition,
                      public ::testing::WithParamInterface<ConnectionEndCase> {};

TEST_P(ConnectionEnd, EndsTheAcquisitionWithItsMessageAndClosesTheFile) {
    const ConnectionEndCase& c = GetParam();
    EntrySettings settings;
    settings.targetCnt = 5000;
    OrvaneLogger& entry = Connect(settings);
    ASSERT_TRUE(entry.Start());
    // Skipping leaves the test body at once, with the acquisition thread already started; TearDown
    // still runs and joins it.
    if (c.reset && orvane::test::UnderWine()) {
        GTEST_SKIP() << "Wine hands a peer's reset to recv as an orderly end (0), not as "
                        "WSAECONNRESET, so the acquisition takes it for a close";
    }
    if (c.reset) {
        module_->ResetDataAfter(1000);
    } else {
        module_->CloseDataAfter(1000);
    }
    StartScan({4, 0, 5000, 100, true});
    ASSERT_TRUE(WaitEnded());
    EXPECT_EQ(LogMessages("Finish Stop"), std::vector<std::string>{c.message});
    // What arrived before the connection ended still counts, and it is in the file as well.
    EXPECT_EQ(entry.totalRead.load(), 1000u);
    EXPECT_TRUE(
        WaitFor([&] { return Files() == std::vector<std::string>{sim::ExpectedStream(4, 1000)}; }));
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ConnectionEnd,
    ::testing::Values(
        ConnectionEndCase{"Closed", false,
                          "IsDataAvailable but no data read trigMode 0,totalRead 1000"},
        ConnectionEndCase{"Reset", true, "IsDataAvailable but data <0 trigMode 0,totalRead 1000"}),
    [](const ::testing::TestParamInfo<ConnectionEndCase>& info) {
        return std::string(info.param.name);
    });

TEST_F(Acquisition, MissingRootFolderStillCountsAndAcknowledges) {
    const std::string parent = MakeTempFolder("parent");
    // Assigned before Connect, which passes the root on. The folder is never created, so opening
    // the sample files fails while the stream is still received.
    root_ = parent + "/missing";
    EntrySettings settings;
    settings.targetCnt = 13;
    settings.fileMinutes = 0;
    settings.folderMode = 1;
    OrvaneLogger& entry = Connect(settings);
    ASSERT_TRUE(entry.Start());
    StartScan({4, 0, 13, 100, true});
    ASSERT_TRUE(WaitEnded());
    entry.Stop();
    EXPECT_EQ(entry.totalRead.load(), 13u);
    EXPECT_EQ(AcknowledgedWords(13), 13u);
    EXPECT_EQ(LogMessages("Finish Stop"), std::vector<std::string>{"trigMode 0,totalRead 13"});
    EXPECT_EQ(OpenedFiles().size(), 2u);  // the first file and the change, both failed
    // The missing root must not be created as a side effect, so the parent stays empty.
    EXPECT_TRUE(ListFiles(parent).empty());
}

// Both connections stay open across the three rounds; only the records are prepared anew.
TEST_F(Acquisition, AcquisitionsFollowOneAnotherOnOneEntry) {
    EntrySettings settings;
    settings.targetCnt = 100;
    OrvaneLogger& entry = Connect(settings);
    for (int i = 0; i < 3; ++i) {
        Prepare(entry, settings, root_);  // StartLogger makes fresh records every time
        ASSERT_TRUE(entry.Start());
        // A total of 100 left over from the previous round would already equal the target, so it
        // has to be back at zero before the scan starts.
        EXPECT_EQ(entry.totalRead.load(), 0u);
        StartScan({4, 0, 100, 100, true});
        ASSERT_TRUE(WaitEnded());
        EXPECT_TRUE(entry.Stop());
        EXPECT_EQ(entry.totalRead.load(), 100u);
    }
    const std::string header = "Interval, ReadCnt, TotalRead\r\n";
    // The interval log is appended to, with one header for each acquisition, while each round gets
    // a sample file of its own that starts again at the first sample.
    EXPECT_EQ(ReadFile(root_ + "/" + TagOf(address_)), header + header + header);
    const std::vector<std::string> stream(3, sim::ExpectedStream(4, 100));
    EXPECT_EQ(Files(), stream);
}

TEST_F(Acquisition, DestroyingTheEntryMidStreamJoinsTheThread) {
    EntrySettings settings;
    OrvaneLogger& entry = Connect(settings);
    ASSERT_TRUE(entry.Start());
    StartScan({4, 0, 0, 2000, false});
    // Makes sure that the thread is in the middle of receiving; without it the entry might be
    // destroyed before there is a file to check.
    ASSERT_TRUE(WaitFor([&] { return entry.totalRead.load() > 0; }));
    // The reference entry dangles from here on, so the rest of the test looks at the files alone.
    entry_.reset();
    // Whatever came is in the file, whole and in order.
    const std::vector<std::string> files = Files();
    // Fatal, because the next line indexes the first file. How much arrived cannot be foreseen, so
    // the expected length is taken from the file's own size, two bytes a sample.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(CheckFilesHoldStream(files, sim::ExpectedStream(4, files[0].size() / 2), 4), "");
}

// The sample file's buffer holds acknowledged samples in memory; they reach the disk within
// about a second although the file stays open, in either kind of poll.
struct FlushCase {
    const char* name;
    int32_t pollWaitMs;
    friend void PrintTo(const FlushCase& c, std::ostream* out) { *out << c.name; }
};

class OpenFileFlush : public Acquisition, public ::testing::WithParamInterface<FlushCase> {};

TEST_P(OpenFileFlush, SamplesReachTheDiskWhileTheFileStaysOpen) {
    ASSERT_EQ(SetDataPollWait(GetParam().pollWaitMs), 0);
    EntrySettings settings;
    settings.noDataTimeout = 1200;  // 60 s: the acquisition outlives the check
    OrvaneLogger& entry = Connect(settings);
    ASSERT_TRUE(entry.Start());
    StartScan({4, 0, 6000, 100, true});  // 12000 bytes, then nothing
    ASSERT_TRUE(module_->WaitForAcknowledged(6000, 10000));
    const std::string expected = sim::ExpectedStream(4, 6000);
    // Reads the file from outside while the acquisition goes on. The 20 seconds are room for a
    // busy machine, far below the 60 second limit that would end the run and close the file.
    EXPECT_TRUE(WaitFor([&] { return Files() == std::vector<std::string>{expected}; }, 20000));
    // Still running with the file open: the bytes found on disk were put there by a flush, not by
    // closing the file.
    EXPECT_TRUE(entry.running.load());
    EXPECT_TRUE(entry.dataFile->isOpen);
    EXPECT_TRUE(entry.Stop());
    // Stop must not write the flushed samples a second time.
    EXPECT_EQ(Files(), std::vector<std::string>{expected});
}

INSTANTIATE_TEST_SUITE_P(Polls, OpenFileFlush,
                         ::testing::Values(FlushCase{"ZeroWait", 0}, FlushCase{"Waiting", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Samples now arrive while the thread waits inside its poll. Totals, acknowledgements and bytes
// have to come out just as they do without a wait.
TEST_F(Acquisition, WaitingPollLogsAPacedStreamWhole) {
    ASSERT_EQ(SetDataPollWait(1), 0);
    EntrySettings settings;
    settings.chCnt = 8;
    settings.targetCnt = 8000;
    OrvaneLogger& entry = Connect(settings);
    ASSERT_TRUE(entry.Start());
    StartScan({8, 0, 8000, 1000, false});
    ASSERT_TRUE(WaitEnded());
    EXPECT_EQ(LogMessages("Finish Stop"), std::vector<std::string>{"trigMode 0,totalRead 8000"});
    EXPECT_EQ(AcknowledgedWords(8000), 8000u);
    EXPECT_TRUE(module_->acknowledgementsMatch());
    EXPECT_TRUE(entry.Stop());
    EXPECT_EQ(Files(), std::vector<std::string>{sim::ExpectedStream(8, 8000)});
}

TEST_F(Acquisition, WaitingPollNoticesAStopWithinTheWait) {
    ASSERT_EQ(SetDataPollWait(1000), 0);
    OrvaneLogger& entry = Connect(EntrySettings{});
    ASSERT_TRUE(entry.Start());  // no scan: nothing ever comes
    // Gives the thread time to enter its one second wait, so that Stop meets it there.
    orvane::platform::SleepMs(50);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(entry.Stop());
    const auto took = std::chrono::steady_clock::now() - before;
    // A wait in progress may run out first, which takes up to 1000 ms; the rest is room for a slow
    // machine.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 5000);
    // The sample file is opened when data arrives, not at Start, so an acquisition without data
    // opens none.
    EXPECT_TRUE(OpenedFiles().empty());
}
