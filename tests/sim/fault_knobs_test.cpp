// Every fault knob, seen from a raw client over loopback TCP.
#include <algorithm>

#include "sim/sim_fixture.h"
#include "support/platform_facts.h"

namespace orvane::test {
namespace {

using ReplyFaults = SimTest;

TEST_F(ReplyFaults, DelayHoldsEveryReply) {
    // The delay is far longer than the 200 ms receive below, so that receive must time out. Its
    // result of -2, not 0, shows that the connection is still open and the reply is merely late.
    module().SetReplyDelayMs(1500);
    auto client = CommandClient();
    ASSERT_TRUE(client->Send("~01P\r"));
    EXPECT_EQ(client->ReceiveOnce(200), "");
    EXPECT_EQ(client->lastResult(), -2);
    EXPECT_EQ(client->ReceiveLine(10000), "!01G0C8T0M0\r");
    module().SetReplyDelayMs(0);
    EXPECT_EQ(client->Command("~01R"), "!01000100\r");
}

TEST_F(ReplyFaults, DroppedRepliesStillTakeEffect) {
    auto client = CommandClient();
    module().DropReplies(2);
    // Both commands travel in one send and both replies are dropped. The rate read back afterwards
    // is 321, which shows that a dropped reply does not stop its command from being executed.
    ASSERT_TRUE(client->Send("~01P\r~01R000321\r"));
    // The first reply that comes is the third command's: the two before were dropped.
    EXPECT_EQ(client->Command("~01R"), "!01000321\r");

    // With -1 the dropping has no count to use up and lasts until the knob is set back to 0.
    module().DropReplies(-1);
    ASSERT_TRUE(client->Send("~01P\r~01T\r~01A\r"));
    // Six lines are the three commands from the first half and the three just sent. Without this
    // wait, dropping could end before the last of them is handled, and its reply would be taken
    // for the answer to "~01M".
    ASSERT_TRUE(WaitFor([&] { return module().commandLines().size() == 6; }));
    module().DropReplies(0);
    EXPECT_EQ(client->Command("~01M"), "!0100000000\r");
}

TEST_F(ReplyFaults, SplitRepliesComeInTwoPieces) {
    auto client = CommandClient();
    module().SplitNextReplies(1, 1000);
    ASSERT_TRUE(client->Send("~01P\r"));
    // ReceiveOnce shows the pieces as they come, where ReceiveLine would join them. The 12 bytes
    // of the reply are cut after the sixth.
    EXPECT_EQ(client->ReceiveOnce(10000), "!01G0C");
    EXPECT_EQ(client->ReceiveOnce(10000), "8T0M0\r");
    // Only the next reply was split.
    ASSERT_TRUE(client->Send("~01R\r"));
    EXPECT_EQ(client->ReceiveOnce(10000), "!01000100\r");
}

TEST_F(ReplyFaults, NextReplyOverridesAreAQueueAfterTheDrops) {
    auto client = CommandClient();
    // The drop is used up before the queue is touched: the first "~01P" gets nothing, and the
    // first override is still there for "~01RP".
    module().DropReplies(1);
    module().OverrideNextReply("!01P12\r");  // six characters, one too many
    module().OverrideNextReply("junk");      // no line end
    module().OverrideNextReply("");          // nothing at all
    ASSERT_TRUE(client->Send("~01P\r"));     // dropped
    EXPECT_EQ(client->Command("~01RP"), "!01P12\r");
    ASSERT_TRUE(client->Send("~01P\r"));
    // "junk" has no "\r", so ReceiveLine would keep it in its buffer and wait until its time ran
    // out.
    EXPECT_EQ(client->ReceiveOnce(10000), "junk");
    // An empty override still takes its turn in the queue. Had "~01R" been answered, the next line
    // read would be its reply and not the one to "~01T".
    ASSERT_TRUE(client->Send("~01R\r"));  // no reply
    EXPECT_EQ(client->Command("~01T"), "!010000000000\r");
}

TEST_F(ReplyFaults, PrefixOverridesTakeTheLongestMatch) {
    auto client = CommandClient();
    // "~01RP" begins with both prefixes and must get the reply of the longer one, while
    // "~01R000200" matches only "~01R".
    module().OverrideReplyFor("~01R", "!01-1\r");
    module().OverrideReplyFor("~01RP", "!01P9\r");
    EXPECT_EQ(client->Command("~01R"), "!01-1\r");
    EXPECT_EQ(client->Command("~01RP"), "!01P9\r");
    EXPECT_EQ(client->Command("~01R000200"), "!01-1\r");
    // An override replaces the reply and not the work: the rate was set although the client was
    // told "!01-1".
    EXPECT_EQ(module().state().sampleRate, 200);
    EXPECT_EQ(client->Command("~01P"), "!01G0C8T0M0\r");

    module().OverrideReplyFor("~01R", "");  // the same prefix again: now no reply
    ASSERT_TRUE(client->Send("~01R\r"));
    // The longer prefix keeps its own reply. That it is the first line to arrive also shows that
    // "~01R" stayed silent.
    EXPECT_EQ(client->Command("~01RP"), "!01P9\r");

    module().ClearOverrides();
    EXPECT_EQ(client->Command("~01R"), "!01000200\r");
}

TEST_F(ReplyFaults, ClosingAfterTheNextCommandLeavesItUnexecuted) {
    auto client = CommandClient();
    module().CloseCommandAfterNextCommand();
    ASSERT_TRUE(client->Send("~01R000777\r"));
    EXPECT_TRUE(client->WaitClosed(10000));
    // The line is recorded as received, but the connection closes before it is executed, so the
    // rate keeps its starting value of 100.
    EXPECT_EQ(module().state().sampleRate, 100);
    EXPECT_EQ(module().commandLines(), std::vector<std::string>{"~01R000777"});
    // The knob fired once: a new connection is served as usual.
    EXPECT_EQ(CommandClient()->Command("~01R000777"), "!01\r");
}

TEST_F(ReplyFaults, ResetFaultsTurnsEverythingOff) {
    module().SetReplyDelayMs(5000);
    module().DropReplies(-1);
    module().SplitNextReplies(5, 1000);
    module().OverrideNextReply("x");
    // The empty prefix matches every command, so this override would answer the "~01P" below if it
    // survived the reset.
    module().OverrideReplyFor("", "y");
    module().CloseCommandAfterNextCommand();
    module().ResetFaults();
    auto client = CommandClient();
    ASSERT_TRUE(client->Send("~01P\r"));
    EXPECT_EQ(client->ReceiveOnce(10000), "!01G0C8T0M0\r");
}

using StreamFaults = SimTest;

// True when one receive ended exactly `end` bytes into the stream, which is how the tests see
// where the module cut its sends.
bool Contains(const std::vector<size_t>& ends, size_t end) {
    return std::find(ends.begin(), ends.end(), end) != ends.end();
}

TEST_F(StreamFaults, StallPausesTheStreamOnceAtItsPoint) {
    module().SetFast(true);
    // The point is counted in samples: 1000 samples are 2000 bytes, a quarter of the 8000 bytes in
    // this scan.
    module().StallStreamAfter(1000, 1500);
    StartScan(4, 0, 1, 4000);
    StreamCapture capture;
    CaptureStream(*data_, capture, 2000);
    EXPECT_EQ(capture.bytes.size(), 2000u);  // the segment before the stall ends at its point
    // This wait is much shorter than the stall, so silence with -2 means a paused stream and not
    // an ended one.
    EXPECT_EQ(data_->ReceiveOnce(200), "");
    EXPECT_EQ(data_->lastResult(), -2);
    // The size is a total for the capture, including the 2000 bytes it already holds, so this call
    // takes the remaining 6000.
    CaptureStream(*data_, capture, 8000);
    EXPECT_EQ(capture.bytes, sim::ExpectedStream(4, 4000));
    EXPECT_TRUE(module().WaitStreamDone(10000));
}

TEST_F(StreamFaults, OddSegmentLeavesTheBytesIntact) {
    module().SetFast(true);
    module().OddByteSegmentAfter(1000);
    StartScan(4, 0, 1, 100000);
    StreamCapture capture;
    CaptureStream(*data_, capture, 200000);
    EXPECT_TRUE(capture.bytes == sim::ExpectedStream(4, 100000));
    // The host has read everything before the odd segment, and the odd segment alone.
    EXPECT_TRUE(Contains(capture.receiveEnds, 2000));
    // The segment has an odd length, so it ends inside a sample, at byte 31201. Each later receive
    // may start on the second half of a word.
    EXPECT_TRUE(Contains(capture.receiveEnds, 2000 + 29201));
    // Acknowledging whole words of each receive, the host loses half words.
    uint64_t words = 0;
    size_t start = 0;
    for (size_t end : capture.receiveEnds) {
        // The division rounds down for each receive, as in CaptureStream: 29201 bytes count as
        // 14600 words. The odd number of bytes after that segment loses at least one more half, so
        // the sum stays below 100000.
        words += (end - start) / 2;
        start = end;
    }
    // Acknowledgements reach the module after the client has sent them, so the totals are compared
    // only once one has arrived for each receive.
    ASSERT_TRUE(
        WaitFor([&] { return module().acknowledgements().size() == capture.receiveEnds.size(); }));
    EXPECT_EQ(module().acknowledgedWords(), words);
    EXPECT_LT(words, 100000u);
    EXPECT_FALSE(module().acknowledgementsMatch());
}

TEST_F(StreamFaults, OddSendInPacketModeCarriesTheNextPacketsFirstByte) {
    module().SetFast(true);
    module().OddByteSegmentAfter(2);
    StartScan(8, 8, 1, 6);
    std::string expected;
    std::vector<size_t> ends;
    for (uint32_t k = 0; k < 6; ++k) {
        expected += sim::ExpectedPacket(k);
        ends.push_back(expected.size());
    }
    // Packets 0 to 5 are 34, 44, 54, 64, 34 and 44 bytes long, so the third end moves from 132 to
    // 133. The fourth stays at 196, because packet 3 then sends only its other 63 bytes.
    ends[2] += 1;  // packet 2 and the first byte of packet 3
    StreamCapture capture;
    CaptureStream(*data_, capture, expected.size());
    EXPECT_EQ(capture.bytes, expected);
    EXPECT_EQ(capture.receiveEnds, ends);
}

TEST_F(StreamFaults, SingleByteComesAloneAndThenNothing) {
    module().SetFast(true);
    module().SendSingleByteAfter(500);
    StartScan(2, 0, 1, 10000);
    StreamCapture capture;
    CaptureStream(*data_, capture, 1001);
    // The index below subtracts 2 from an unsigned size and would wrap around with fewer than two
    // receives.
    ASSERT_GE(capture.receiveEnds.size(), 2u);
    EXPECT_EQ(capture.receiveEnds[capture.receiveEnds.size() - 2], 1000u);
    EXPECT_EQ(capture.receiveEnds.back(), 1001u);
    // 500 samples are 1000 bytes, so the lone byte is the low half of sample 500.
    EXPECT_EQ(capture.bytes, sim::ExpectedStream(2, 10000).substr(0, 1001));
    EXPECT_TRUE(module().WaitStreamDone(10000));
    EXPECT_EQ(data_->ReceiveOnce(200), "");
    EXPECT_EQ(data_->lastResult(), -2);  // the connection stays open
    EXPECT_EQ(module().bytesSent(), 1001u);
}

TEST_F(StreamFaults, CloseAndResetEndTheConnectionAtTheirPoint) {
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "close");
        module().SetFast(true);
        if (reset) {
            module().ResetDataAfter(300);
        } else {
            module().CloseDataAfter(300);
        }
        StartScan(3, 1, 1, 0);
        StreamCapture capture;
        // The size asked for is far beyond the 600 bytes that come, so the capture ends through
        // the closed connection and not by reaching its count.
        CaptureStream(*data_, capture, 1000000);
        EXPECT_TRUE(capture.closed);
        // Wine hands a peer's reset to recv as an orderly end (0), not as WSAECONNRESET: a
        // Linux peer's SO_LINGER-0 close reads as 0 there, and only the next send fails.
        EXPECT_EQ(capture.reset, reset && !orvane::test::UnderWine());
        EXPECT_EQ(capture.bytes, sim::ExpectedStream(3, 300));
        // The stream must be over before the next round arms its knob and starts another scan on
        // the same module.
        EXPECT_TRUE(module().WaitStreamDone(10000));
    }
}

TEST_F(StreamFaults, KnobsCountPacketsInPacketModeAndFireOnce) {
    module().SetFast(true);
    // In packet mode the same number counts packets: three receives arrive before the close,
    // whatever their length.
    module().CloseDataAfter(3);
    StartScan(8, 8, 1, 10);
    StreamCapture first;
    CaptureStream(*data_, first, 100000);
    EXPECT_TRUE(first.closed);
    EXPECT_EQ(first.receiveEnds.size(), 3u);
    EXPECT_TRUE(module().WaitStreamDone(10000));

    // The knob is not set again. The second scan passes the third packet and delivers all ten, so
    // the first scan used the knob up.
    StartScan(8, 8, 1, 10);
    std::string expected;
    for (uint32_t k = 0; k < 10; ++k) expected += sim::ExpectedPacket(k);
    StreamCapture second;
    CaptureStream(*data_, second, expected.size());
    EXPECT_FALSE(second.closed);
    EXPECT_EQ(second.bytes, expected);
}

TEST_F(StreamFaults, ClosingTheCommandConnectionMidScanLeavesTheStreamRunning) {
    StartScan(2, 0, 5000, 0);
    StreamCapture capture;
    // These first bytes prove that the stream is running before the command connection is closed.
    CaptureStream(*data_, capture, 1460);
    module().CloseCommandAfterNextCommand();
    // "~01Z" would stop the scan if it were executed. The knob closes the connection first, so the
    // stream must go on.
    ASSERT_TRUE(command_->Send("~01Z\r"));
    EXPECT_TRUE(command_->WaitClosed(10000));
    // The target is a total, so the current size is added to ask for 2920 bytes beyond those
    // already captured.
    CaptureStream(*data_, capture, capture.bytes.size() + 2920);
    EXPECT_TRUE(module().streaming());
    EXPECT_EQ(capture.bytes, sim::ExpectedStream(2, capture.bytes.size() / 2));
}

}  // namespace
}  // namespace orvane::test
