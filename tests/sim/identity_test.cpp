// The identity answer on the data port.
#include "sim/sim_fixture.h"

namespace orvane::test {
namespace {

using Identity = SimTest;

TEST_F(Identity, AnswersOnceAndCloses) {
    auto client = DataClient();
    ASSERT_TRUE(client->Send("01\r"));
    EXPECT_EQ(client->ReceiveLine(), "!01A5 SIM1\r");
    EXPECT_TRUE(client->WaitClosed(5000));
    EXPECT_EQ(module().identityQueries(), 1);
    // Requests count what arrived and queries what was answered. They agree here and differ when
    // the identity is ignored. Neither kind of exchange counts as a data connection.
    EXPECT_EQ(module().identityRequests(), 1);
    EXPECT_EQ(module().dataConnections(), 0);
}

TEST_F(Identity, ConfiguredIdAndNameAndARequestInPieces) {
    sim::Options options;
    options.moduleId = 0x1234;
    options.moduleName = "BENCH 7";
    Restart(options);
    auto client = DataClient();
    // The module has to gather bytes until the "\r", since the three sends may arrive separately.
    // The id comes back as hexadecimal digits, followed by a space and the name.
    ASSERT_TRUE(client->Send("0"));
    ASSERT_TRUE(client->Send("1"));
    ASSERT_TRUE(client->Send("\r"));
    EXPECT_EQ(client->ReceiveLine(), "!011234 BENCH 7\r");
    EXPECT_TRUE(client->WaitClosed(5000));
}

TEST_F(Identity, OverriddenReplyIsSentAsItIs) {
    module().OverrideIdentity("!01G0 NAME");  // no "\r", byte 3 not a hexadecimal digit
    auto client = DataClient();
    ASSERT_TRUE(client->Send("01\r"));
    std::string reply;
    for (;;) {
        const std::string piece = client->ReceiveOnce(5000);
        // An empty piece alone does not tell a close from a time-out, so the loop goes by the
        // result. The check after it then demands 0, a close.
        if (client->lastResult() <= 0) break;
        reply += piece;
    }
    EXPECT_EQ(reply, "!01G0 NAME");
    EXPECT_EQ(client->lastResult(), 0);  // and then closed
}

TEST_F(Identity, IgnoredRequestGetsNoAnswerAndStaysOpen) {
    module().IgnoreIdentity(true);
    auto client = DataClient();
    ASSERT_TRUE(client->Send("01\r"));
    // Once the request is known to have arrived, the silence below cannot be a request still on
    // its way.
    ASSERT_TRUE(WaitFor([&] { return module().identityRequests() == 1; }));
    EXPECT_EQ(client->ReceiveOnce(300), "");
    EXPECT_EQ(client->lastResult(), -2);  // neither bytes nor a close
    EXPECT_EQ(module().identityQueries(), 0);
    EXPECT_EQ(module().dataConnections(), 0);

    module().IgnoreIdentity(false);
    auto second = DataClient();
    ASSERT_TRUE(second->Send("01\r"));
    EXPECT_EQ(second->ReceiveLine(), "!01A5 SIM1\r");
}

TEST_F(Identity, RefusedWhenTheDataPortIsOff) {
    sim::Options options;
    options.listenDataPort = false;
    Restart(options);
    RawClient client(module().options().address, module().options().dataPort);
    EXPECT_FALSE(client.connected());
    // RawClient keeps the error of a failed connect, which lets the test tell a refusal from other
    // failures.
    EXPECT_EQ(client.lastError(), platform::kWsaEconnrefused);
    // The command service is unaffected.
    EXPECT_EQ(CommandClient()->Command("~01P"), "!01G0C8T0M0\r");
}

TEST_F(Identity, OtherFirstLinesAreIgnoredAndNeverStreamedTo) {
    auto stranger = DataClient();
    ASSERT_TRUE(stranger->Send("hello\r"));
    auto garbage = DataClient();
    // The module must give up on a first line that never ends, or the count of ignored connections
    // would not reach 2.
    ASSERT_TRUE(garbage->Send(std::string(300, '\x07')));  // no line end at all
    ASSERT_TRUE(WaitFor([&] { return module().ignoredConnections() == 2; }));
    // Unlike identity requests, these connections are counted as data connections, though they
    // never receive a stream.
    EXPECT_EQ(module().dataConnections(), 2);
    EXPECT_EQ(stranger->ReceiveOnce(200), "");
    EXPECT_EQ(module().identityRequests(), 0);

    // A scan waits for a data connection that has sent nothing, and then streams to it.
    SetScan(2, 0, 1000, 10);
    // The scan is started before its data connection exists, while the two ignored ones are still
    // held by the test. Streaming to either of them would leave the new client without its 20
    // bytes.
    auto command = CommandClient();
    EXPECT_EQ(command->Command("~01S"), "!01\r");
    auto data = DataClient();
    StreamCapture capture;
    CaptureStream(*data, capture, 20);
    EXPECT_EQ(capture.bytes, sim::ExpectedStream(2, 10));
    EXPECT_EQ(stranger->ReceiveOnce(100), "");
    EXPECT_EQ(garbage->ReceiveOnce(100), "");
}

}  // namespace
}  // namespace orvane::test
