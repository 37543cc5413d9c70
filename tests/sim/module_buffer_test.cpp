// The module's own buffer: a paced stream goes on being acquired while the host takes
// nothing; what does not fit the buffer is lost, counted and left out of the stream, and
// "~01N" counts every sample acquired, lost ones included.
#include <string>

#include "sim/sim_fixture.h"

namespace orvane::test {
namespace {

using ModuleBuffer = SimTest;

uint64_t Answered(RawClient& command) {
    const std::string reply = command.Command("~01N");
    EXPECT_EQ(reply.substr(0, 3), "!01") << reply;
    return std::stoull(reply.substr(3));
}

TEST_F(ModuleBuffer, AHostThatTakesNothingMakesTheModuleLoseWhatDoesNotFit) {
    constexpr int kChannels = 4;
    module().SetBufferBytes(16 * 1024);
    // 4 channels at 2000 scans/s: 16 kB a second, so the buffer is full after a second.
    StartScan(kChannels, 0, 2000, 0);
    // Nothing is read or acknowledged for 2.5 s.
    platform::SleepMs(2500);
    EXPECT_GT(module().samplesLost(), 0u);
    EXPECT_EQ(command_->Command("~01Z"), "!01\r");
    const uint64_t acquired = Answered(*command_);
    // About 2.5 s at 8000 samples a second; the stall of a loaded machine only adds.
    EXPECT_GE(acquired, 2u * 8000u);

    // What the buffer held still comes after the stop; then nothing more.
    StreamCapture capture;
    CaptureStream(*data_, capture, SIZE_MAX, 1500);
    EXPECT_TRUE(module().WaitStreamDone(10000));
    const uint64_t lost = module().samplesLost();
    EXPECT_EQ(capture.bytes.size() / 2, acquired - lost);
    EXPECT_LE(capture.bytes.size(), 16u * 1024u + 2u * 1460u);  // the buffer, and no more
    uint64_t inRanges = 0;
    for (const auto& range : module().lostRanges()) {
        EXPECT_EQ(range.first % kChannels, 0u);  // whole scans are lost
        EXPECT_EQ(range.second % kChannels, 0u);
        inRanges += range.second - range.first;
    }
    EXPECT_EQ(inRanges, lost);
    // The host's bytes are the stream without the lost scans.
    std::string expected;
    uint64_t next = 0;
    const std::string whole = sim::ExpectedStream(kChannels, acquired);
    for (const auto& range : module().lostRanges()) {
        expected += whole.substr(2 * next, 2 * (range.first - next));
        next = range.second;
    }
    expected += whole.substr(2 * next);
    EXPECT_TRUE(capture.bytes == expected);
    EXPECT_EQ(Answered(*command_), acquired);  // the last scan's count stays
}

TEST_F(ModuleBuffer, AHostThatKeepsUpLosesNothingAndTheCountIsWhatArrived) {
    StartScan(8, 0, 5000, 40000);
    StreamCapture capture;
    CaptureStream(*data_, capture, 80000);
    EXPECT_TRUE(module().WaitStreamDone(10000));
    EXPECT_TRUE(capture.bytes == sim::ExpectedStream(8, 40000));
    EXPECT_EQ(module().samplesLost(), 0u);
    EXPECT_TRUE(module().lostRanges().empty());
    EXPECT_EQ(Answered(*command_), 40000u);
    // Acknowledged at every receive: the buffer never held much.
    EXPECT_LT(module().largestBacklogWords(), 40000u);
}

}  // namespace
}  // namespace orvane::test
