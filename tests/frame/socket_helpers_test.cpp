#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "OrvaneLogger/frame.hpp"
#include "OrvaneLogger/orvane.h"
#include "platform/programs.h"
#include "support/listener.h"
#include "support/test_support.h"

namespace platform = orvane::platform;
using namespace orvane::test;

namespace {

// The pointer is into `s`: for a temporary it holds only until the end of the full expression,
// long enough for a call's argument.
char* Text(const std::string& s) {
    return const_cast<char*>(s.c_str());
}

// A connected pair: `client` from OpenTcp, `peer` the accepted end.
class Connected : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(listener_.ok());
        client_ = OpenTcp(Text(address_), listener_.port());
        ASSERT_GE(client_, 0);
        peer_ = listener_.AcceptOne();
        ASSERT_GE(peer_, 0);
    }
    void TearDown() override {
        // A test that closes an end itself sets it to -1, so that it is not closed twice here; the
        // number might by then belong to another socket.
        if (client_ >= 0) platform::CloseSocket(client_);
        if (peer_ >= 0) platform::CloseSocket(peer_);
    }
    void PeerSends(const std::string& bytes) {
        ASSERT_TRUE(platform::SendAll(peer_, bytes.data(), static_cast<int>(bytes.size())));
        // Waits until the client can see input, because reads without input return 0 and the gated
        // writes send nothing.
        ASSERT_TRUE(WaitFor([&] { return platform::PollReadable(client_) > 0; }));
    }
    // What the peer received within a short wait (empty when nothing came).
    std::string PeerReceivedNow() {
        std::string bytes;
        char buffer[256];
        // The 200 ms start anew after each chunk, so output that arrives in pieces is collected
        // until the peer falls silent or the connection ends.
        while (platform::WaitReadable(peer_, 200) > 0) {
            int n = platform::Recv(peer_, buffer, sizeof buffer);
            if (n <= 0) break;
            bytes.append(buffer, static_cast<size_t>(n));
        }
        return bytes;
    }

    // Declared before listener_, whose initializer uses it: members are initialized in declaration
    // order.
    std::string address_ = LoopbackAddress(0);
    Listener listener_{address_};
    int32_t client_ = -1;
    platform::Socket peer_ = -1;
};

}  // namespace

TEST_F(Connected, DataAvailableFollowsPendingInputAndPeerClose) {
    EXPECT_FALSE(IsDataAvailable(client_));
    PeerSends("x");
    EXPECT_TRUE(IsDataAvailable(client_));
    char byte = 0;
    EXPECT_EQ(ReadChar(client_, &byte, 1), 1);
    EXPECT_EQ(byte, 'x');
    platform::CloseSocket(peer_);
    peer_ = -1;
    ASSERT_TRUE(WaitFor([&] { return IsDataAvailable(client_); }));
    // A closed peer makes the socket readable with nothing to read, so available data followed by
    // a read of 0 means the end of the stream.
    EXPECT_EQ(ReadChar(client_, &byte, 1), 0);
}

TEST_F(Connected, GatedWritesSendOnlyWhileInputWaits) {
    char bytes[4] = {'a', 'b', 'c', 'd'};
    int16_t shorts[2] = {1, 2};
    int32_t longs[1] = {0x11223344};
    // Nothing has come from the peer yet, so these three return 0 and the peer must receive no
    // byte.
    EXPECT_EQ(WriteChar(client_, bytes, 4), 0);
    EXPECT_EQ(WriteShort(client_, shorts, 2), 0);
    EXPECT_EQ(WriteFloat(client_, bytes, 1), 0);
    EXPECT_EQ(PeerReceivedNow(), "");
    // WriteLong is not gated.
    EXPECT_EQ(WriteLong(client_, longs, 1), 1);
    // Little-endian on the wire: 0x11223344 goes out as 44 33 22 11.
    EXPECT_EQ(PeerReceivedNow(), std::string("\x44\x33\x22\x11", 4));
    // With input waiting, the gated writes send.
    PeerSends("?");
    // The "?" is never read, so this one byte keeps the gate open for all three writes.
    EXPECT_EQ(WriteChar(client_, bytes, 3), 3);
    EXPECT_EQ(WriteShort(client_, shorts, 2), 2);
    EXPECT_EQ(WriteFloat(client_, bytes, 1), 1);
    // 3 characters, two shorts of 2 bytes and one 4-byte float make 11. The length is given
    // because the shorts contain zero bytes, which would end a plain C string.
    EXPECT_EQ(PeerReceivedNow(), std::string("abc\x01\x00\x02\x00"
                                             "abcd",
                                             11));
}

TEST_F(Connected, ReadsCountWholeElementsOnly) {
    PeerSends("12345");
    int16_t shorts[4] = {};
    // Five bytes are two whole shorts and one byte over; the count returned is 5 / 2 = 2.
    std::string printed = CaptureStdout([&] { EXPECT_EQ(ReadShort(client_, shorts, 4), 2); });
    EXPECT_EQ(std::memcmp(shorts, "12345", 5), 0);  // all 5 bytes stored
    const std::string text = "skt " + std::to_string(client_) + ", reacCnt 2";
    EXPECT_EQ(printed, "before recv\nread " + text + " \n");
    EXPECT_EQ(LogMessages("ReadShort").back(), text);

    PeerSends("abcdef");
    int32_t longs[2] = {};
    // 6 / 4 = 1. The odd "ef" is consumed with this read, which the next one shows by beginning at
    // "ABCDEFG".
    EXPECT_EQ(ReadLong(client_, longs, 2), 1);
    char raw[8] = {};
    PeerSends("ABCDEFG");
    EXPECT_EQ(ReadFloat(client_, raw, 2), 1);
    EXPECT_EQ(std::string(raw, 7), "ABCDEFG");
}

TEST_F(Connected, UngatedReadsWithoutInputReturnZero) {
    char buffer[4];
    int32_t longs[1];
    EXPECT_EQ(ReadChar(client_, buffer, 4), 0);
    EXPECT_EQ(ReadLong(client_, longs, 1), 0);
}

TEST_F(Connected, SendToClosedPeerFailsWithoutKillingTheProcess) {
    platform::AbortiveClose(peer_);
    peer_ = -1;
    // Waits until the reset has reached the client, so that the sends below meet a broken
    // connection.
    ASSERT_TRUE(WaitFor([&] { return IsDataAvailable(client_); }));
    int32_t value = 7;
    // The first send after a reset may still be accepted locally; keep sending until the
    // stack reports the failure. No SIGPIPE may end the test process on the way.
    int32_t result = 0;
    for (int i = 0; i < 100 && result >= 0; ++i) result = WriteLong(client_, &value, 1);
    EXPECT_EQ(result, -1);
}

TEST(SocketHelpers, OpenTcpFailsWithoutPeerOrForAHostName) {
    // Nothing listens on this process's address at port 9.
    EXPECT_EQ(OpenTcp(Text(LoopbackAddress(1)), 9), -1);
    EXPECT_EQ(OpenTcp(Text("localhost"), 9999), -1);
    EXPECT_EQ(OpenTcp(Text("not an address"), 9999), -1);
}

// A port outside what a socket address holds is refused with its reason, never cut to its
// low 16 bits (70000 would reach port 4464); the ports at the ends of the range connect.
TEST(SocketHelpers, PortsOutsideTheRangeAreRefused) {
    const std::string address = LoopbackAddress(2);
    Listener listener(address);
    ASSERT_TRUE(listener.ok());
    for (const int32_t port : {listener.port() + 65536, 0, -1, 65536, -65536 + listener.port()}) {
        EXPECT_EQ(OpenTcp(Text(address), port), -1) << port;
        char reason[256] = {};
        EXPECT_EQ(GetOrvaneLastError(reason, sizeof reason), ORVANE_ERROR_ARGUMENT) << port;
        EXPECT_NE(std::string(reason).find("outside 1 to 65535"), std::string::npos) << reason;
    }
    const int32_t s = OpenTcp(Text(address), listener.port());
    ASSERT_GE(s, 0);
    EXPECT_GE(listener.AcceptOne(), 0);
    platform::CloseSocket(s);
}

TEST(SocketHelpers, CloseTcpLogsEvenForNoSocket) {
    ClearLog();
    CloseTcp(-1);
    EXPECT_EQ(LogMessages("CloseTcp"), std::vector<std::string>{"tcp"});
}

TEST(SocketHelpers, PollFailuresPrintTheirDiagnostics) {
    // -1 is not a socket, so the poll fails: the functions answer false and print the text
    // compared here, to the last space.
    std::string printed = CaptureStdout([] { EXPECT_FALSE(IsDataAvailable(-1)); });
    EXPECT_EQ(printed,
              "Select server socket -1 failed, error code = -1  err 10038 \n"
              "WSANOTINITIALISED  = 10093 \n"
              "WSAEFAULT   = 10014 \n"
              "WSAENETDOWN   = 10050 \n"
              "WSAEINVAL   = 10022 \n"
              "WSAEINTR   = 10004 \n"
              "WSAEINPROGRESS    = 10036 \n"
              "WSAENOTSOCK    = 10038 \n");
    printed = CaptureStdout([] { EXPECT_FALSE(IsConnected(-1)); });
    EXPECT_EQ(printed, "Select client socket -1 failed;error code = -1 \n");
}

TEST(SocketHelpers, IsConnectedIsTrueForAnOpenSocket) {
    const std::string address = LoopbackAddress(3);
    Listener listener(address);
    int32_t s = OpenTcp(Text(address), listener.port());
    ASSERT_GE(s, 0);
    EXPECT_TRUE(IsConnected(s));
    platform::CloseSocket(s);
}

TEST(SocketHelpers, NameServiceExportsLeaveTheirArgumentsAlone) {
    char a[8] = "abc", b[8] = "def";
    uint16_t port = 1234;
    GetFullPathNameW(a);
    GetHostIPByName(a, b);
    GetHostNameByIP(a, b);
    GetServiceNameByPort(80, a, b);
    GetServicePortByName(a, b, &port);
    Ipconfig(a, b);
    // The buffers and the port keep their initial values, so a call that wrote a result would show
    // here.
    EXPECT_STREQ(a, "abc");
    EXPECT_STREQ(b, "def");
    EXPECT_EQ(port, 1234);
}
