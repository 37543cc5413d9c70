// Replies that come after their command's limit: they never answer a later command, on
// the exported commands as the host uses them.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

#include "command_fixture.h"
#include "platform/platform.h"

using namespace orvane::test;
namespace sim = orvane::sim;

namespace {

struct Lateness {
    const char* name;
    int replyDelayMs;  // the module's delay before the reply to GetMiddleCnt
    int pauseMs;       // the host's pause before its next command
    bool split;        // the late reply comes in two pieces, 150 ms apart
};

std::ostream& operator<<(std::ostream& out, const Lateness& l) {
    return out << l.name;
}

class LateReply : public RegisteredEntryTest, public ::testing::WithParamInterface<Lateness> {};

}  // namespace

// GetMiddleCnt runs out of time; the module's answer to it (4242) comes while the next
// command waits for its own, or before the next command is sent.
TEST_P(LateReply, NeverAnswersTheNextCommand) {
    ASSERT_TRUE(SetMiddleCnt(skt_, 4242));
    module_->SetReplyDelayMs(GetParam().replyDelayMs);
    if (GetParam().split) module_->SplitNextReplies(1, 150);
    uint32_t middle = 0;
    EXPECT_FALSE(GetMiddleCnt(skt_, &middle));
    module_->SetReplyDelayMs(0);
    orvane::platform::SleepMs(static_cast<uint32_t>(GetParam().pauseMs));
    uint32_t total = 77;
    ASSERT_TRUE(GetTotalReadCnt(skt_, &total));
    EXPECT_EQ(total, 0u);  // the module has sent nothing in this scan
    // And the connection is in step again: the next one gets its own answer at once.
    ASSERT_TRUE(GetMiddleCnt(skt_, &middle));
    EXPECT_EQ(middle, 4242u);
}

INSTANTIATE_TEST_SUITE_P(Commands, LateReply,
                         ::testing::Values(Lateness{"DuringTheNextCommand", 1100, 0, false},
                                           Lateness{"BeforeTheNextCommand", 1100, 400, false},
                                           Lateness{"SplitAcrossTheNextSend", 950, 0, true}),
                         [](const ::testing::TestParamInfo<Lateness>& info) {
                             return info.param.name;
                         });

namespace {

struct ReplyFault {
    const char* name;
    void (*arm)(sim::Module&);
};

std::ostream& operator<<(std::ostream& out, const ReplyFault& f) {
    return out << f.name;
}

class BadReply : public RegisteredEntryTest, public ::testing::WithParamInterface<ReplyFault> {};

}  // namespace

// Whatever the module makes of one reply, the command after it gets its own answer.
TEST_P(BadReply, LeavesTheNextCommandInStep) {
    ASSERT_TRUE(SetMiddleCnt(skt_, 4242));
    GetParam().arm(*module_);
    uint32_t middle = 0;
    GetMiddleCnt(skt_, &middle);  // its result depends on the fault
    uint32_t total = 77;
    ASSERT_TRUE(GetTotalReadCnt(skt_, &total));
    EXPECT_EQ(total, 0u);
    ASSERT_TRUE(GetMiddleCnt(skt_, &middle));
    EXPECT_EQ(middle, 4242u);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, BadReply,
    ::testing::Values(
        ReplyFault{"Garbage", [](sim::Module& m) { m.OverrideNextReply("\x01\xfe#~ junk\r"); }},
        ReplyFault{"OverLong",
                   [](sim::Module& m) { m.OverrideNextReply(std::string(700, 'x') + "\r"); }},
        ReplyFault{"Split", [](sim::Module& m) { m.SplitNextReplies(1, 300); }},
        ReplyFault{"TwoLines", [](sim::Module& m) { m.OverrideNextReply("!0100004242\r!01\r"); }},
        ReplyFault{"None", [](sim::Module& m) { m.DropReplies(1); }}),
    [](const ::testing::TestParamInfo<ReplyFault>& info) { return info.param.name; });
