// A module that answers very late, not at all, or with lines nobody asked for: no late or
// extra line answers another command, no call waits much past its own limit, and the
// connection is put in step again by the library (reopened, and logged).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

#include "command_fixture.h"
#include "platform/platform.h"
#include "support/platform_facts.h"

using namespace orvane::test;
namespace sim = orvane::sim;

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

float GainOf(int device) {
    return 1.5f + static_cast<float>(device);
}

// The module's answer to "~01ED%02d" for a gain that no device has.
std::string ForeignGainLine() {
    const float foreign = 99.25f;
    uint32_t bits = 0;
    std::memcpy(&bits, &foreign, sizeof bits);
    char line[32];
    std::snprintf(line, sizeof line, "!01%08X\r", static_cast<unsigned>(bits));
    return line;
}

class OutOfStep : public RegisteredEntryTest {
protected:
    void SetUp() override {
        RegisteredEntryTest::SetUp();
        if (HasFatalFailure()) return;
        for (int i = 0; i < 8; ++i) ASSERT_TRUE(SetExtDevGain(skt_, i, GainOf(i)));
        module_->clearRecords();
    }

    // One gain query; counts a success with another answer's value as misled.
    struct Outcome {
        int succeeded = 0, failed = 0, misled = 0;
    };
    void Query(int i, Outcome& outcome) {
        const int device = i % 8;
        float gain = -1.0f;
        if (!GetExtDevGain(skt_, device, &gain)) {
            ++outcome.failed;
        } else if (gain == GainOf(device)) {
            ++outcome.succeeded;
        } else {
            ++outcome.misled;
        }
    }
    // Queries back to back for `ms` milliseconds.
    Outcome QueryFor(double ms) {
        Outcome outcome;
        const auto start = Clock::now();
        for (int i = 0; MillisecondsSince(start) < ms; ++i) Query(i, outcome);
        return outcome;
    }
    // The connection is in step: prompt queries all get their own answers.
    void ExpectInStep(const char* when) {
        Outcome again;
        for (int i = 0; i < 16; ++i) Query(i, again);
        EXPECT_EQ(again.succeeded, 16) << when;
    }
};

struct Lateness {
    const char* name;
    int replyDelayMs;  // how late the answer to the failing query comes
    int pauseMs;       // the host's pause after the failure
    int queryMs;       // how long the host then goes on querying
};

std::ostream& operator<<(std::ostream& out, const Lateness& l) {
    return out << l.name;
}

class VeryLateReply : public OutOfStep, public ::testing::WithParamInterface<Lateness> {};

}  // namespace

// The answer comes 7 to 30 s late: either it waits on the connection when the next command
// is sent, or it would arrive while later commands wait for theirs. It answers none.
TEST_P(VeryLateReply, AnswersNoLaterCommand) {
    const Lateness& row = GetParam();
    ClearLog();
    module_->SetReplyDelaySequence({row.replyDelayMs}, false);
    float gain = -1.0f;
    EXPECT_FALSE(GetExtDevGain(skt_, 3, &gain));
    orvane::platform::SleepMs(static_cast<uint32_t>(row.pauseMs));
    const auto start = Clock::now();
    Outcome outcome;
    for (int i = 0; MillisecondsSince(start) < row.queryMs; ++i) {
        const auto call = Clock::now();
        Query(i, outcome);
        // Each query's limit is 1 s; the reopen before it takes at most another.
        EXPECT_LT(MillisecondsSince(call), 2000.0 + 500.0) << "query " << i;
    }
    EXPECT_EQ(outcome.misled, 0);
    EXPECT_GT(outcome.succeeded, 0);
    ExpectInStep("after the late line");
    // The library says in its log that it put the connection in step again.
    bool reopened = false;
    for (const std::string& line : LogMessages("SendRec"))
        reopened = reopened || line.find("reopened") != std::string::npos;
    EXPECT_TRUE(reopened);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, VeryLateReply,
    ::testing::Values(Lateness{"SevenSecondsWaitingBeforeTheNext", 7000, 7300, 500},
                      Lateness{"EightSecondsDuringLaterCommands", 8000, 0, 9000},
                      Lateness{"TwelveSecondsWaitingBeforeTheNext", 12000, 12300, 300},
                      Lateness{"ThirtySecondsDuringLaterCommands", 30000, 0, 1500}),
    [](const ::testing::TestParamInfo<Lateness>& info) { return info.param.name; });

// A module that stops answering: every call fails within twice its limit (the reopen of
// the connection and its own wait), and once the module answers again so do the calls.
TEST_F(OutOfStep, ADeadModuleCostsEachCallAtMostTwiceItsLimit) {
    module_->DropReplies(-1);
    for (int i = 0; i < 4; ++i) {
        const auto call = Clock::now();
        uint32_t middle = 0;
        EXPECT_FALSE(GetMiddleCnt(skt_, &middle)) << i;
        EXPECT_LT(MillisecondsSince(call), 2000.0 + 500.0) << "call " << i;
    }
    module_->DropReplies(0);
    ExpectInStep("after the module answers again");
}

namespace {

struct ExtraLine {
    const char* name;
    int gapMs;         // the second line comes this long after the reply
    int pauseMs;       // the host's pause before its next query
    int allowed;       // queries that may be misled (the one in flight when the line comes)
    int moduleMs = 0;  // how long the module takes over every reply from there on
};

std::ostream& operator<<(std::ostream& out, const ExtraLine& e) {
    return out << e.name;
}

class SecondLine : public OutOfStep, public ::testing::WithParamInterface<ExtraLine> {};

}  // namespace

// The module sends a second line 5 to 300 ms after a reply. When the host's next command
// comes after it, the line is seen before the send and answers nothing; when commands run
// back to back, at most the one in flight as it arrives can take it.
TEST_P(SecondLine, AnswersAtMostTheCommandInFlight) {
    const ExtraLine& row = GetParam();
    if (row.moduleMs > 0) module_->SetReplyDelaySequence({row.moduleMs}, true);
    module_->SendSecondLineAfterNextReplies(1, row.gapMs, ForeignGainLine());
    Outcome outcome;
    Query(2, outcome);
    // Its own reply, or a failure where the second line is in sight already (a slow host).
    EXPECT_EQ(outcome.misled, 0);
    orvane::platform::SleepMs(static_cast<uint32_t>(row.pauseMs));
    const Outcome later = QueryFor(row.gapMs + 200.0);
    // Back to back, the library sees the reply that the line pushed out only within its
    // watch before the next send (twice the recent round trips); under Wine's emulation on a
    // busy machine that reply can come later than the watch, and the next query takes it too.
    // A module slower than the host's round trips must not make every later query take the
    // answer of the one before.
    const int allowed = row.allowed + (row.pauseMs == 0 && orvane::test::UnderWine() ? 1 : 0);
    EXPECT_LE(later.misled, allowed);
    EXPECT_GT(later.succeeded, 0);
    ExpectInStep("after the second line");
}

INSTANTIATE_TEST_SUITE_P(
    Gaps, SecondLine,
    ::testing::Values(ExtraLine{"After5msBeforeTheNext", 5, 60, 0},
                      ExtraLine{"After50msBeforeTheNext", 50, 150, 0},
                      ExtraLine{"After300msBeforeTheNext", 300, 400, 0},
                      ExtraLine{"After5msBackToBack", 5, 0, 1},
                      ExtraLine{"After50msBackToBack", 50, 0, 1},
                      ExtraLine{"After300msBackToBack", 300, 0, 1},
                      ExtraLine{"After1msBackToBackFromA5msModule", 1, 0, 1, 5},
                      ExtraLine{"After2msBackToBackFromA20msModule", 2, 0, 1, 20}),
    [](const ::testing::TestParamInfo<ExtraLine>& info) { return info.param.name; });

namespace {

struct UnsolicitedLine {
    const char* name;
    int moduleMs;  // how long the module takes over every reply
};

std::ostream& operator<<(std::ostream& out, const UnsolicitedLine& u) {
    return out << u.name;
}

class Unsolicited : public OutOfStep, public ::testing::WithParamInterface<UnsolicitedLine> {};

}  // namespace

// A line nobody asked for, sent just before a reply: the query it comes to may take it
// (or fail, when the reply is in sight already), and no other query does, however slow the
// module answers.
TEST_P(Unsolicited, MisleadsAtMostTheCommandItComesTo) {
    if (GetParam().moduleMs > 0) module_->SetReplyDelaySequence({GetParam().moduleMs}, true);
    for (int round = 0; round < 3; ++round) {
        module_->SendLineBeforeNextReplies(1, ForeignGainLine());
        Outcome first;
        Query(round, first);
        EXPECT_EQ(first.succeeded, 0) << round;
        const Outcome later = QueryFor(200.0);
        EXPECT_EQ(later.misled, 0) << round;
        EXPECT_EQ(later.failed, 0) << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Modules, Unsolicited,
                         ::testing::Values(UnsolicitedLine{"Prompt", 0},
                                           UnsolicitedLine{"AnsweringIn5ms", 5},
                                           UnsolicitedLine{"AnsweringIn20ms", 20}),
                         [](const ::testing::TestParamInfo<UnsolicitedLine>& info) {
                             return info.param.name;
                         });
