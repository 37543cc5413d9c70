// The module failing mid-scan, and the host cutting an acquisition short: after each, the
// files hold every sample that was acknowledged, in order and nothing else, with whole
// scans in every file but the last.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>

#include "control/control_fixture.h"
#include "faults/scan_check.h"
#include "platform/programs.h"
#include "support/platform_facts.h"

using namespace orvane::test;
using orvane::sim::ExpectedStream;
namespace sim = orvane::sim;

namespace {

constexpr uint32_t kChannels = 8;
// 10000 scans per second of 8 channels: a no-data limit of 45 × 50 ms.
constexpr int32_t kRate = 10000;
// A fault point inside a scan and inside a sample pair of receives.
constexpr uint64_t kFaultAt = 40003;

// Every acknowledged sample in the files, in order, nothing more; whole scans per file.
// `acknowledged` is what the library acknowledged (its count); a module that closed the
// connection may not have read the last acknowledgements, never more than were sent.
void ExpectFilesHold(const std::string& folder, const sim::Module& module, uint64_t acknowledged) {
    const auto files = SampleFiles(folder);
    EXPECT_LE(module.acknowledgedWords(), acknowledged);
    EXPECT_EQ(CheckFilesOfScans(files, kChannels), "");
    const std::string all = Concatenated(files);
    EXPECT_EQ(all.size(), 2 * acknowledged);
    EXPECT_TRUE(all == ExpectedStream(kChannels, acknowledged))
        << "the files do not hold the acknowledged stream";
}

// Where the entry is gone, the module's record is the count: its reader may lag a moment
// behind the acknowledgements the library sent before it closed the connection.
uint64_t SettledAcknowledgements(const std::string& folder, const sim::Module& module) {
    const size_t bytes = Concatenated(SampleFiles(folder)).size();
    WaitFor([&] { return 2 * module.acknowledgedWords() >= bytes; }, 5000);
    return module.acknowledgedWords();
}

struct StreamFault {
    const char* name;
    std::function<void(sim::Module&)> arm;
    int32_t fileMinutes;     // 0: a file change at every receive
    const char* finishStop;  // the end's "Finish Stop" text before its count, or "" for none
    uint64_t wordsAtTheEnd;  // the words the acquisition ends with (0: any)
};

std::ostream& operator<<(std::ostream& out, const StreamFault& f) {
    return out << f.name;
}

class StreamFaults : public LoggerControl, public ::testing::WithParamInterface<StreamFault> {};

}  // namespace

TEST_P(StreamFaults, FilesHoldEveryAcknowledgedSample) {
    const StreamFault& fault = GetParam();
    Connect(a_, LoopbackAddress(0));
    ASSERT_TRUE(SetScanParam(a_.cmd, kChannels, 0, 0, kRate, 0, 0, 0));
    fault.arm(*a_.module);
    ASSERT_EQ(StartLogger(a_.cmd, a_.data, Text(folder_), fault.fileMinutes), 1);
    ASSERT_TRUE(StartQuelmScan(a_.cmd));
    ASSERT_TRUE(WaitEnded(a_.data, 60000));
    ASSERT_EQ(StopLogger(a_.cmd, a_.data), 1);
    const uint32_t counted = Received(a_.data).count;
    if (fault.wordsAtTheEnd != 0) {
        EXPECT_EQ(counted, fault.wordsAtTheEnd);
    }
    ExpectFilesHold(folder_, *a_.module, counted);
    const auto finish = LogMessages("Finish Stop");
    if (fault.finishStop[0] == '\0') {
        EXPECT_TRUE(finish.empty());
    } else {
        ASSERT_EQ(finish.size(), 1u);
        // Wine hands a peer's reset to recv as an orderly end (0), not as WSAECONNRESET:
        // there the reset ends the acquisition as a close does.
        const std::string reset = "IsDataAvailable but data <0";
        const std::string expected = UnderWine() && fault.finishStop == reset
                                         ? "IsDataAvailable but no data read"
                                         : fault.finishStop;
        EXPECT_EQ(finish[0].rfind(expected, 0), 0u) << finish[0];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Module, StreamFaults,
    ::testing::Values(
        StreamFault{"ClosesMidScan", [](sim::Module& m) { m.CloseDataAfter(kFaultAt); }, 10,
                    "IsDataAvailable but no data read", kFaultAt},
        StreamFault{"ResetsMidScan", [](sim::Module& m) { m.ResetDataAfter(kFaultAt); }, 10,
                    "IsDataAvailable but data <0", kFaultAt},
        StreamFault{"ClosesMidScanWhileFilesChange",
                    [](sim::Module& m) { m.CloseDataAfter(kFaultAt); }, 0,
                    "IsDataAvailable but no data read", kFaultAt},
        // Past the no-data limit (2250 ms) a continuous acquisition ends without a message.
        StreamFault{"StallsPastTheNoDataLimit",
                    [](sim::Module& m) { m.StallStreamAfter(kFaultAt, 4000); }, 10, "", kFaultAt},
        // A half sample and then silence: the byte is neither counted nor written.
        StreamFault{"SendsAHalfSampleAndFallsSilent",
                    [](sim::Module& m) { m.SendSingleByteAfter(kFaultAt); }, 10, "", kFaultAt},
        StreamFault{"CutsTheStreamAtOddByteCountsWhileFilesChange",
                    [](sim::Module& m) {
                        for (uint64_t at : {kFaultAt, kFaultAt + 2921, kFaultAt + 7777})
                            m.OddByteSegmentAfter(at);
                        m.CloseDataAfter(kFaultAt + 20000);
                    },
                    0, "IsDataAvailable but no data read", kFaultAt + 20000}),
    [](const ::testing::TestParamInfo<StreamFault>& info) { return info.param.name; });

// The host removes the data connection while the acquisition runs, without StopLogger.
TEST_F(LoggerControl, RemovingTheConnectionMidScanKeepsWhatWasAcknowledged) {
    Connect(a_, LoopbackAddress(0));
    ASSERT_TRUE(SetScanParam(a_.cmd, kChannels, 0, 0, kRate, 0, 0, 0));
    ASSERT_EQ(StartLogger(a_.cmd, a_.data, Text(folder_), 0), 1);
    ASSERT_TRUE(StartQuelmScan(a_.cmd));
    ASSERT_TRUE(WaitFor([&] { return Received(a_.data).count >= 30000; }));
    const int32_t data = a_.data;
    ASSERT_TRUE(RemoveDataClient(data));
    EXPECT_EQ(Received(data).state, -1);
    StopQuelmScan(a_.cmd);
    // The count is gone with the entry: the module's acknowledgements tell what was taken.
    ExpectFilesHold(folder_, *a_.module, SettledAcknowledgements(folder_, *a_.module));
}

// The host unloads the library while an acquisition runs: the unload stops it, and the
// file holds what was acknowledged.
TEST_F(LoggerControl, UnloadingMidScanKeepsWhatWasAcknowledged) {
    a_.module = StartModule(LoopbackAddress(0));
    ASSERT_NE(a_.module, nullptr);
    orvane::sim::ScanState state = a_.module->state();
    state.chCnt = kChannels;
    state.sampleRate = kRate;
    a_.module->setState(state);
    const int status = orvane::platform::RunChild(
        ORVANE_LOAD_PROBE, {ORVANE_LIBRARY_PATH, "running", LoopbackAddress(0), folder_});
    ASSERT_EQ(status, 0);
    ASSERT_FALSE(SampleFiles(folder_).empty());
    const uint64_t acknowledged = SettledAcknowledgements(folder_, *a_.module);
    EXPECT_GT(acknowledged, 0u);
    ExpectFilesHold(folder_, *a_.module, acknowledged);
}
