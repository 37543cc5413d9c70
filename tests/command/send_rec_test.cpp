// SendRec against the simulated module: how a reply line is framed out of what arrives,
// the time limit, and the module misbehaving during or after a transaction.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ostream>
#include <string>

#include "command_fixture.h"
#include "platform/platform.h"

namespace platform = orvane::platform;
using namespace orvane::test;

namespace {

constexpr char kUntouched[] = "untouched";

// A bare entry connected to the module's command service.
class SendRecTest : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        if (HasFatalFailure()) return;
        cmd_ = std::make_unique<OrvaneCmd>(Address(), 9999);
        cmd_->skt = OpenTcp(Address(), 9999);
        ASSERT_GE(cmd_->skt, 0);
    }
    void TearDown() override {
        cmd_.reset();
        ModuleTest::TearDown();
    }

    // Runs one transaction; `reply_` holds what the caller gets back (kUntouched when
    // SendRec left it alone).
    bool Transact(const std::string& command, int32_t timeoutMs = 1000) {
        std::memset(reply_, 'X', sizeof reply_);
        std::memcpy(reply_, kUntouched, sizeof kUntouched);
        std::string text = command;
        return cmd_->SendRec(text.data(), reply_, timeoutMs);
    }
    std::string Reply() const { return std::string(reply_, strnlen(reply_, sizeof reply_)); }

    std::unique_ptr<OrvaneCmd> cmd_;
    char reply_[256];
};

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

}  // namespace

TEST_F(SendRecTest, AReplyInOneReceiveComesBackWithoutItsCarriageReturn) {
    module_->OverrideNextReply("!01M12345\r");
    ASSERT_TRUE(Transact("~01M"));
    EXPECT_EQ(Reply(), "!01M12345");
    EXPECT_EQ(Received(), std::vector<std::string>{"~01M"});
}

// The reply arrives as two receives, the first without a carriage return: the pieces are
// gathered into the whole line.
TEST_F(SendRecTest, AReplySplitOverTwoReceivesComesBackWhole) {
    module_->OverrideNextReply("!01SPLITREPLY\r");
    module_->SplitNextReplies(1, 100);
    ASSERT_TRUE(Transact("~01M"));
    EXPECT_EQ(Reply(), "!01SPLITREPLY");
}

namespace {

// Each row is the raw bytes the module sends back and the reply that the caller gets.
struct Framing {
    const char* name;
    std::string raw;
    bool result;
    std::string reply;
};

// Rows print as their names in test output.
void PrintTo(const Framing& row, std::ostream* out) {
    *out << row.name;
}

class SendRecFraming : public SendRecTest, public ::testing::WithParamInterface<Framing> {};

}  // namespace

TEST_P(SendRecFraming, FramesTheReplyLine) {
    const Framing& row = GetParam();
    module_->OverrideNextReply(row.raw);
    EXPECT_EQ(Transact("~01M"), row.result);
    EXPECT_EQ(Reply(), row.reply);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, SendRecFraming,
    ::testing::Values(Framing{"LoneCarriageReturn", "\r", true, ""},
                      Framing{"Longest", std::string(255, 'a') + "\r", true, std::string(255, 'a')},
                      // Which of two lines answers the command cannot be told: it fails.
                      Framing{"TwoLinesInOneReceive", "!01A\r!01B\r", false, kUntouched},
                      Framing{"NulEndsTheReplyEarly", std::string("!01\0xyz\r", 8), true, "!01"},
                      // A line that does not end within the 256-byte buffer fails; the caller's
                      // buffer is left as it was.
                      Framing{"Overrun", std::string(256, 'b') + "\r", false, kUntouched}),
    [](const ::testing::TestParamInfo<Framing>& info) { return info.param.name; });

// What is left of a line that overran is dropped before the next command is sent.
TEST_F(SendRecTest, TheRestOfAnOverrunLineDoesNotAnswerTheNextCommand) {
    module_->OverrideNextReply(std::string(300, 'b') + "\r");
    EXPECT_FALSE(Transact("~01M", 1000));
    ASSERT_TRUE(WaitFor([&] { return platform::PollReadable(cmd_->skt) > 0; }));
    module_->OverrideNextReply("!01NEXT\r");
    ASSERT_TRUE(Transact("~01N"));
    EXPECT_EQ(Reply(), "!01NEXT");
}

// A limit of 0 or less ends the transaction right after the send, without a receive.
TEST_F(SendRecTest, ALimitOfZeroOrLessFailsRightAfterTheSend) {
    for (int32_t limit : {0, -1, -1000}) {
        module_->clearRecords();
        EXPECT_FALSE(Transact("~01M", limit)) << limit;
        EXPECT_EQ(Reply(), kUntouched) << limit;
        ASSERT_TRUE(ReceivedCount(1)) << limit;
        EXPECT_EQ(Received(), std::vector<std::string>{"~01M"}) << limit;
    }
}

// A connection that the module closed can give no reply: the transaction fails at once
// instead of waiting out its limit, and so does every later one.
TEST_F(SendRecTest, TheModuleClosingTheConnectionFailsAtOnce) {
    module_->CloseCommandAfterNextCommand();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Transact("~01M", 5000));
    EXPECT_LT(MillisecondsSince(start), 2500.0);
    EXPECT_EQ(Reply(), kUntouched);
    const auto again = std::chrono::steady_clock::now();
    EXPECT_FALSE(Transact("~01N", 5000));
    EXPECT_LT(MillisecondsSince(again), 2500.0);
    EXPECT_EQ(Reply(), kUntouched);
}

// A reply that comes after its transaction gave up is dropped when the next command is
// sent, so the second command gets its own reply, not the late one.
TEST_F(SendRecTest, ASecondCommandAfterATimeOutGetsItsOwnReply) {
    module_->SetReplyDelayMs(300);
    module_->OverrideReplyFor("~01M", "!01LATE\r");
    EXPECT_FALSE(Transact("~01M", 50));
    ASSERT_TRUE(WaitFor([&] { return platform::PollReadable(cmd_->skt) > 0; }));
    module_->SetReplyDelayMs(0);
    module_->OverrideReplyFor("~01N", "!01OWN\r");
    ASSERT_TRUE(Transact("~01N"));
    EXPECT_EQ(Reply(), "!01OWN");
}

TEST_F(SendRecTest, ACommandLineThatDoesNotFitIsNotSent) {
    module_->OverrideNextReply("!01\r");
    EXPECT_FALSE(Transact(std::string(256, 'c')));
    EXPECT_EQ(Reply(), kUntouched);
    // The longest line that fits, 255 characters and the carriage return, goes out.
    const std::string longest = "~01" + std::string(252, 'c');
    ASSERT_TRUE(Transact(longest));
    EXPECT_EQ(Reply(), "!01");
    EXPECT_EQ(Received(), std::vector<std::string>{longest});
}

TEST_F(SendRecTest, MissingTextsFailWithoutSending) {
    char reply[256] = {};
    char command[] = "~01M";
    EXPECT_FALSE(cmd_->SendRec(nullptr, reply, 1000));
    EXPECT_FALSE(cmd_->SendRec(command, nullptr, 1000));
    module_->OverrideNextReply("!01\r");
    ASSERT_TRUE(cmd_->SendRec(command, reply, 1000));
    EXPECT_EQ(Received(), std::vector<std::string>{"~01M"});
}
