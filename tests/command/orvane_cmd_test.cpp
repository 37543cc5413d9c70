// OrvaneCmd as an entry: its defaults, how copies share the stopwatch, and the
// log lines and socket close of Close and the destructor.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>

#include "OrvaneLogger/OrvaneCmd.hpp"
#include "OrvaneLogger/frame.hpp"
#include "frame/hires_timer.h"
#include "platform/programs.h"
#include "support/listener.h"
#include "support/test_support.h"

namespace platform = orvane::platform;
using namespace orvane::test;

namespace {

char* Text(std::string& s) {
    return s.data();
}

}  // namespace

TEST(OrvaneCmdConstruction, DefaultsAreTheLoopbackCommandServiceAndTheScanDefaults) {
    OrvaneCmd cmd;
    EXPECT_STREQ(cmd.ip, "127.0.0.1");
    EXPECT_EQ(cmd.port, 9999);
    EXPECT_EQ(cmd.skt, -1);
    EXPECT_FALSE(cmd.connected);
    EXPECT_EQ(cmd.sampleRate, 100);
    EXPECT_EQ(cmd.chCnt, 8);
    EXPECT_EQ(cmd.folderMode, 1);
    EXPECT_EQ(cmd.rmsDT, 1);
    EXPECT_EQ(cmd.trigMode, 0);
    EXPECT_EQ(cmd.gain, 0);
    EXPECT_EQ(cmd.targetCnt, 0u);
    EXPECT_FALSE(cmd.scanConfigured);
    EXPECT_EQ(cmd.scanMode, 0);
    EXPECT_EQ(cmd.acqMode, 0);
    EXPECT_EQ(cmd.rmsPF, 0);
    ASSERT_TRUE(cmd.timer);
    EXPECT_GE(cmd.timer->ElapsedMs(), 0.0);
}

TEST(OrvaneCmdConstruction, TakesTheAddressAndPortGiven) {
    std::string address = "192.168.0.7";
    OrvaneCmd cmd(Text(address), 12345);
    EXPECT_STREQ(cmd.ip, "192.168.0.7");
    EXPECT_EQ(cmd.port, 12345);
    OrvaneCmd defaultPort(Text(address));
    EXPECT_EQ(defaultPort.port, 9999);
}

TEST(OrvaneCmdConstruction, AnAddressTooLongForIpIsCutTo255Characters) {
    std::string address(300, '1');
    OrvaneCmd cmd(Text(address), 9999);
    EXPECT_EQ(std::string(cmd.ip, strnlen(cmd.ip, sizeof cmd.ip)), address.substr(0, 255));
}

// The stopwatch lives as long as any copy of the entry: a copy made from an entry that is
// gone still runs its transactions on it (ASan reports a use after free or a leak).
TEST(OrvaneCmdCopy, CopiesShareOneStopwatchUntilTheLastIsGone) {
    auto original = std::make_unique<OrvaneCmd>();
    Shared<HiResTimer> watch = original->timer;
    EXPECT_EQ(watch.use_count(), 2u);
    {
        OrvaneCmd copy;
        copy = *original;
        EXPECT_TRUE(copy.timer == original->timer);
        OrvaneCmd assigned;
        assigned = copy;
        EXPECT_TRUE(assigned.timer == original->timer);
        EXPECT_EQ(watch.use_count(), 4u);
    }
    EXPECT_EQ(watch.use_count(), 2u);
    OrvaneCmd survivor;
    survivor = *original;
    original.reset();
    EXPECT_EQ(watch.use_count(), 2u);
    EXPECT_GE(survivor.timer->ElapsedMs(), 0.0);
}

TEST(OrvaneCmdCopy, AssignmentTakesEveryField) {
    std::string address = "10.1.2.3";
    OrvaneCmd source(Text(address), 4000);
    source.skt = 77;
    source.gainCode[7] = -5;
    source.targetCnt = 4000000000u;
    source.moduleName[24] = 'z';
    source.extGain[3] = 2.5f;
    OrvaneCmd assigned;
    assigned = source;
    EXPECT_STREQ(assigned.ip, "10.1.2.3");
    EXPECT_EQ(assigned.port, 4000);
    EXPECT_EQ(assigned.skt, 77);
    EXPECT_EQ(assigned.gainCode[7], -5);
    EXPECT_EQ(assigned.targetCnt, 4000000000u);
    EXPECT_EQ(assigned.moduleName[24], 'z');
    EXPECT_EQ(assigned.extGain[3], 2.5f);
    EXPECT_TRUE(assigned.timer == source.timer);
    // Neither owns socket 77: keep their destructors from closing it.
    source.skt = assigned.skt = -1;
}

// A connected entry against a plain listener, so the test sees its socket being closed.
class OrvaneCmdClosing : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(listener_.ok());
        cmd_ = std::make_unique<OrvaneCmd>(Text(address_), listener_.port());
        cmd_->skt = OpenTcp(Text(address_), listener_.port());
        ASSERT_GE(cmd_->skt, 0);
        cmd_->connected = true;
        peer_ = listener_.AcceptOne();
        ASSERT_GE(peer_, 0);
        ClearLog();
    }
    void TearDown() override {
        if (peer_ >= 0) platform::CloseSocket(peer_);
    }
    // True when the peer sees the connection closed (a receive of 0 bytes).
    bool PeerSeesClose() {
        if (platform::WaitReadable(peer_, 10000) <= 0) return false;
        char byte = 0;
        return platform::Recv(peer_, &byte, 1) == 0;
    }

    std::string address_ = LoopbackAddress(0);
    Listener listener_{address_};
    std::unique_ptr<OrvaneCmd> cmd_;
    platform::Socket peer_ = -1;
};

TEST_F(OrvaneCmdClosing, CloseLogsAndClosesButLeavesSktAndConnected) {
    const int32_t skt = cmd_->skt;
    cmd_->Close();
    EXPECT_EQ(cmd_->skt, skt);
    EXPECT_TRUE(cmd_->connected);
    EXPECT_TRUE(PeerSeesClose());
    EXPECT_EQ(LogMessages("OrvaneCmd"), std::vector<std::string>{" Close Socket"});
    EXPECT_EQ(LogMessages("CloseTcp"), std::vector<std::string>{"tcp"});
    cmd_->skt = -1;  // already closed; the destructor must not close a reused number
}

TEST_F(OrvaneCmdClosing, DestructorWritesItsTwoLinesThenCloseTcpAndClosesTheSocket) {
    cmd_.reset();
    EXPECT_TRUE(PeerSeesClose());
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find(":: Orvane_Cmd ==>  Destructor"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(":: OrvaneCmd ==>  Close Socket"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find(":: CloseTcp ==> tcp"), std::string::npos) << lines[2];
}
