// How a scan's end meets the next command while the scan's thread is slow to end (held up
// as on a loaded core): a stop is answered only once the stream has ended, and a start is
// never lost.
#include "sim/sim_fixture.h"

namespace orvane::test {
namespace {

using ScanEnd = SimTest;

constexpr int kHoldMs = 300;

TEST_F(ScanEnd, AStopIsAnsweredOnceTheStreamHasEnded) {
    module().HoldStreamEndMs(kHoldMs);
    StartScan(2, 0, 5000, 0);
    StreamCapture capture;
    CaptureStream(*data_, capture, 2920);
    ASSERT_EQ(command_->Command("~01Z"), "!01\r");
    // No byte of the stopped scan is still to be sent when the host hears of the stop.
    EXPECT_FALSE(module().streaming());
    const uint64_t sent = module().bytesSent();
    CaptureStream(*data_, capture, sent);
    EXPECT_EQ(capture.bytes, sim::ExpectedStream(2, sent / 2));
    EXPECT_EQ(data_->ReceiveOnce(200), "");
}

TEST_F(ScanEnd, AStartRightBehindAStopStartsTheNextScan) {
    module().HoldStreamEndMs(kHoldMs);
    StartScan(2, 0, 5000, 0);
    StreamCapture capture;
    CaptureStream(*data_, capture, 2920);
    // Both lines in one send: the start reaches the module while the stopped scan's thread
    // is still held up.
    ASSERT_TRUE(command_->Send("~01Z\r~01S\r"));
    EXPECT_EQ(command_->ReceiveLine(), "!01\r");
    EXPECT_EQ(command_->ReceiveLine(), "!01\r");
    EXPECT_TRUE(WaitFor([&] { return module().scansStarted() == 2 && module().streaming(); }));
}

TEST_F(ScanEnd, AStartWhileATargetLimitedScanEndsByItselfStartsTheNextScan) {
    module().HoldStreamEndMs(kHoldMs);
    module().SetFast(true);
    StartScan(2, 0, 1, 1000);
    StreamCapture capture;
    CaptureStream(*data_, capture, 2000);
    ASSERT_EQ(capture.bytes, sim::ExpectedStream(2, 1000));
    // Every byte of the target has come; the scan's thread has not ended yet.
    ASSERT_EQ(command_->Command("~01S"), "!01\r");
    EXPECT_TRUE(WaitFor([&] { return module().scansStarted() == 2; }));
    // The new scan streams from its own first sample.
    StreamCapture next;
    CaptureStream(*data_, next, 2000);
    EXPECT_EQ(next.bytes, sim::ExpectedStream(2, 1000));
}

}  // namespace
}  // namespace orvane::test
