// The data stream over real loopback TCP: content, segments, packets, acknowledgements, and
// how a scan ends.
#include "sim/sim_fixture.h"

namespace orvane::test {
namespace {

using Stream = SimTest;

// The target of 6000 samples at 2 bytes each makes 12000 bytes: eight blocks of 1460 and a last
// one of 320.
TEST_F(Stream, PacedStreamComesInWholeTcpPacketsWithEveryByteRight) {
    StartScan(4, 0, 2000, 6000);
    StreamCapture capture;
    CaptureStream(*data_, capture, 12000);
    ASSERT_EQ(capture.bytes.size(), 12000u);
    EXPECT_EQ(capture.bytes, sim::ExpectedStream(4, 6000));
    // Segments are multiples of 1460 bytes; only the end of the target is smaller.
    for (size_t i = 0; i + 1 < capture.receiveEnds.size(); ++i) {
        // The loop bound leaves out the last receive, which may end anywhere, and written as i + 1
        // it also copes with no receives, where size() - 1 would wrap.
        EXPECT_EQ(capture.receiveEnds[i] % 1460, 0u) << "receive " << i;
    }
    EXPECT_TRUE(module().WaitStreamDone(10000));
    EXPECT_TRUE(module().WaitForAcknowledged(6000, 10000));
    EXPECT_TRUE(module().acknowledgementsMatch());
    EXPECT_EQ(module().wordsSent(), 6000u);
    EXPECT_EQ(module().bytesSent(), 12000u);
    // The reply is the prefix "!01" followed directly by the count, here 6000.
    EXPECT_EQ(command_->Command("~01N"), "!016000\r");
    // Nothing follows the target.
    EXPECT_EQ(data_->ReceiveOnce(100), "");
}

TEST_F(Stream, FastStreamDeliversMegabytesExactly) {
    module().SetFast(true);
    // Fast mode lifts the pacing; at the rate of 1 given here, a million samples would far outlast
    // the test.
    StartScan(8, 2, 1, 1000000);
    StreamCapture capture;
    CaptureStream(*data_, capture, 2000000);
    ASSERT_EQ(capture.bytes.size(), 2000000u);
    // Compared inside EXPECT_TRUE, so a mismatch does not print two strings of 2,000,000 bytes.
    EXPECT_TRUE(capture.bytes == sim::ExpectedStream(8, 1000000));
    // Like a module on Ethernet, the stream never hands the host an odd number of bytes.
    for (size_t end : capture.receiveEnds) ASSERT_EQ(end % 2, 0u) << end;
    EXPECT_TRUE(module().WaitForAcknowledged(1000000, 10000));
    EXPECT_TRUE(module().acknowledgementsMatch());
    EXPECT_TRUE(module().WaitStreamDone(10000));
    // The capturing client acknowledges each receive once, so the two counts agree.
    EXPECT_EQ(module().acknowledgements().size(), capture.receiveEnds.size());
}

TEST_F(Stream, StopEndsAContinuousStreamAndTheBytesSentAllArrive) {
    // A target of 0 sets no end, so the scan runs until the stop command.
    StartScan(2, 0, 5000, 0);
    StreamCapture capture;
    CaptureStream(*data_, capture, 2920);
    EXPECT_TRUE(module().streaming());
    EXPECT_EQ(command_->Command("~01Z"), "!01\r");
    EXPECT_TRUE(module().WaitStreamDone(10000));
    // Read only after the stream is done, when the count can no longer grow. The next capture goes
    // on in the same object up to this total, not by this many further bytes.
    const uint64_t sent = module().bytesSent();
    CaptureStream(*data_, capture, sent);
    ASSERT_EQ(capture.bytes.size(), sent);
    EXPECT_EQ(capture.bytes, sim::ExpectedStream(2, sent / 2));
    EXPECT_EQ(data_->ReceiveOnce(100), "");
    EXPECT_TRUE(module().WaitForAcknowledged(sent / 2, 10000));
    EXPECT_TRUE(module().acknowledgementsMatch());
}

TEST_F(Stream, ResetCommandStopsTheScanAndStartWhileRunningIsIgnored) {
    StartScan(2, 0, 5000, 0);
    // The second start gets the normal reply, so only the count of scans shows that it had no
    // effect.
    EXPECT_EQ(command_->Command("~01S"), "!01\r");
    EXPECT_EQ(module().scansStarted(), 1u);
    EXPECT_EQ(command_->Command("Q"), "!01\r");
    EXPECT_TRUE(module().WaitStreamDone(10000));
    // A new scan starts from sample 0 on the same connection.
    const uint64_t before = module().bytesSent();
    StreamCapture drained;
    // Takes the rest of the first scan off the connection; otherwise its bytes would stand in
    // front of the second scan's in the next capture.
    CaptureStream(*data_, drained, before);
    // SetScan keeps the open data connection, where StartScan would make a new one. Five samples
    // on two channels also end the scan halfway through a channel pair.
    SetScan(2, 0, 5000, 5);
    EXPECT_EQ(command_->Command("~01S"), "!01\r");
    StreamCapture capture;
    CaptureStream(*data_, capture, 10);
    EXPECT_EQ(capture.bytes, sim::ExpectedStream(2, 5));
    EXPECT_EQ(module().scansStarted(), 2u);
}

TEST_F(Stream, TargetEndsOnlyTriggerModesUpToTwo) {
    module().SetFast(true);
    // Trigger mode 3 is the first that ignores the target: 100 samples would be 200 bytes, and the
    // capture asks for 100000.
    StartScan(8, 3, 1, 100);
    StreamCapture capture;
    CaptureStream(*data_, capture, 100000);
    EXPECT_GE(capture.bytes.size(), 100000u);  // far past the target of 100 samples
    EXPECT_TRUE(module().streaming());
    EXPECT_EQ(command_->Command("~01Z"), "!01\r");
    EXPECT_TRUE(module().WaitStreamDone(10000));
}

TEST_F(Stream, TheNewestDataConnectionGetsTheStream) {
    auto older = DataClient();
    // Without this wait StartScan could read a count of 0 and take the older client's acceptance
    // for that of its own, leaving the order of the two connections open.
    ASSERT_TRUE(WaitFor([&] { return module().dataConnections() == 1; }));
    StartScan(1, 0, 1000, 4);
    StreamCapture capture;
    CaptureStream(*data_, capture, 8);
    EXPECT_EQ(capture.bytes, sim::ExpectedStream(1, 4));
    EXPECT_EQ(older->ReceiveOnce(100), "");
    EXPECT_EQ(module().dataConnections(), 2);
}

struct PacketCase {
    bool fast;
    int32_t packetsPerSecond;
};

class PacketMode : public SimTest, public ::testing::WithParamInterface<PacketCase> {};

TEST_P(PacketMode, EachPacketArrivesAsOneReceive) {
    module().SetFast(GetParam().fast);
    // In trigger mode 8 the rate and the target count packets, not samples.
    StartScan(8, 8, GetParam().packetsPerSecond, 12);
    std::string expected;
    for (uint32_t k = 0; k < 12; ++k) expected += sim::ExpectedPacket(k);
    StreamCapture capture;
    CaptureStream(*data_, capture, expected.size());
    EXPECT_EQ(capture.bytes, expected);
    ASSERT_EQ(capture.receiveEnds.size(), 12u);
    size_t end = 0;
    for (uint32_t k = 0; k < 12; ++k) {
        // Sums the expected packet sizes, so each receive must end exactly where its packet does:
        // none joined, none split.
        end += sim::ExpectedPacket(k).size();
        EXPECT_EQ(capture.receiveEnds[k], end) << "packet " << k;
    }
    EXPECT_TRUE(module().WaitStreamDone(10000));
    EXPECT_EQ(module().packetsSent(), 12u);
    EXPECT_EQ(command_->Command("~01N"), "!0112\r");
    // Acknowledgements count words of 2 bytes even in packet mode, while the count reply above
    // gives packets.
    EXPECT_TRUE(module().WaitForAcknowledged(expected.size() / 2, 10000));
    EXPECT_TRUE(module().acknowledgementsMatch());
}

INSTANTIATE_TEST_SUITE_P(FastAndPaced, PacketMode,
                         ::testing::Values(PacketCase{true, 1}, PacketCase{false, 500}));

// The scan has no target and no stop is sent, so only the closed connection can end it.
TEST_F(Stream, HostClosingTheDataConnectionEndsTheScan) {
    StartScan(2, 0, 5000, 0);
    StreamCapture capture;
    CaptureStream(*data_, capture, 1460);
    data_->Close();
    EXPECT_TRUE(module().WaitStreamDone(10000));
}

TEST_F(Stream, AHostThatStopsReadingCannotHoldTheScanOrStop) {
    module().SetFast(true);
    StartScan(8, 0, 1, 0);
    // The host reads nothing: the sends fill the connection and then make no progress.
    ASSERT_TRUE(WaitFor([&] { return module().bytesSent() > 0; }));
    EXPECT_EQ(command_->Command("~01Z"), "!01\r");
    EXPECT_TRUE(module().WaitStreamDone(10000));
    SetScan(8, 0, 1, 0);
    EXPECT_EQ(command_->Command("~01S"), "!01\r");
    EXPECT_TRUE(module().streaming());
    module().Stop();
    // Checked without a wait: the scan must have ended by the time Stop returns, even though the
    // host still reads nothing.
    EXPECT_FALSE(module().streaming());
}

TEST_F(Stream, AcknowledgementsAreCheckedAgainstWhatWasSent) {
    module().SetFast(true);
    StartScan(2, 0, 1, 50);
    StreamCapture capture;
    // The last argument keeps the capture from acknowledging by itself, so the module hears only
    // what the test sends below.
    CaptureStream(*data_, capture, 100, 10000, false);
    ASSERT_EQ(capture.bytes.size(), 100u);
    EXPECT_TRUE(module().WaitStreamDone(10000));

    // The module must keep the first 3 bytes until the rest comes; the list checked below shows
    // the two pieces as one entry of 20.
    ASSERT_TRUE(data_->Send(Acknowledgement(20).substr(0, 3)));  // in two pieces
    ASSERT_TRUE(data_->Send(Acknowledgement(20).substr(3)));
    ASSERT_TRUE(module().WaitForAcknowledged(20, 10000));
    EXPECT_FALSE(module().acknowledgementsMatch());  // 20 of 50
    ASSERT_TRUE(data_->Send(Acknowledgement(30)));
    ASSERT_TRUE(module().WaitForAcknowledged(50, 10000));
    EXPECT_TRUE(module().acknowledgementsMatch());
    EXPECT_EQ(module().acknowledgements(), (std::vector<uint32_t>{20, 30}));
    ASSERT_TRUE(data_->Send(Acknowledgement(1)));  // one word more than was sent
    ASSERT_TRUE(module().WaitForAcknowledged(51, 10000));
    EXPECT_FALSE(module().acknowledgementsMatch());

    module().clearRecords();
    EXPECT_TRUE(module().acknowledgements().empty());
    EXPECT_EQ(module().wordsSent(), 0u);
    // With the records cleared both sides are zero and agree again, after 51 acknowledged against
    // 50 sent.
    EXPECT_TRUE(module().acknowledgementsMatch());
}

TEST_F(Stream, AcknowledgementDelayIsTimedPerSendUntilItIsCoveredInFull) {
    module().SetFast(true);
    StartScan(2, 0, 1, 50);  // 100 bytes in one send
    StreamCapture capture;
    CaptureStream(*data_, capture, 100, 10000, false);
    ASSERT_EQ(capture.bytes.size(), 100u);
    // The send came before this sleep and its full acknowledgement comes after, so the delay is at
    // least 60 ms. A loaded machine can only make it longer, hence no upper limit below.
    platform::SleepMs(60);
    ASSERT_TRUE(data_->Send(Acknowledgement(49)));  // one word short: the send is still open
    // Once the 49 words are known to have arrived, an empty delay list means the send is still
    // open, not that the acknowledgement is on its way.
    ASSERT_TRUE(module().WaitForAcknowledged(49, 10000));
    EXPECT_TRUE(module().acknowledgementDelaysMs().empty());
    ASSERT_TRUE(data_->Send(Acknowledgement(1)));
    ASSERT_TRUE(module().WaitForAcknowledged(50, 10000));
    const std::vector<float> delays = module().acknowledgementDelaysMs();
    ASSERT_EQ(delays.size(), 1u);
    EXPECT_GE(delays[0], 60.0f);

    module().clearRecords();
    EXPECT_TRUE(module().acknowledgementDelaysMs().empty());
}

}  // namespace
}  // namespace orvane::test
