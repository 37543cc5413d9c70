// Replies that come late in every pattern a module may show (late once and then steadily,
// alternating, at random, dropped): no command ever returns success with a value that is
// not the module's answer to that command. Each pattern prints what it cost.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "command_fixture.h"

using namespace orvane::test;
namespace sim = orvane::sim;

namespace {

struct DelayPattern {
    const char* name;
    std::vector<int> delaysMs;  // per reply, in turn; -1 drops the reply
    bool repeat;                // the sequence starts over at its end
    int thenMs;                 // the delay of every reply after the sequence
    int commands;
    bool someSucceed;  // the pattern leaves some commands their answer within the limit
};

std::ostream& operator<<(std::ostream& out, const DelayPattern& p) {
    return out << p.name;
}

// Lateness at random within 0..5 s, from a fixed seed; most replies are prompt, as a module
// under strain would give them, so that a few hundred commands take minutes, not hours.
std::vector<int> SeededRandomDelays(int count) {
    std::mt19937 generator(23);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<int> delays;
    for (int i = 0; i < count; ++i)
        delays.push_back(static_cast<int>(5000.0 * std::pow(unit(generator), 6)));
    return delays;
}

// Every reply of the module tells its command apart: eight distinct external gains, gain
// codes and settings that no other query answers with.
sim::ScanState DistinctState() {
    sim::ScanState state;
    for (int i = 0; i < 8; ++i) {
        const float gain = 1.5f + static_cast<float>(i);
        std::memcpy(&state.extGainBits[i], &gain, sizeof gain);
    }
    state.chCnt = 7;
    state.gain = 3;
    state.trigMode = 2;
    state.scanMode = 1;
    state.sampleRate = 4321;
    state.targetCnt = 98765;
    state.acqMode = 2;
    state.middleCnt = 4242;
    return state;
}

class ReplyTiming : public RegisteredEntryTest, public ::testing::WithParamInterface<DelayPattern> {
protected:
    // Runs command `i` of the cycle; false when it failed. A success whose value is not the
    // module's answer to it is a test failure.
    bool RunCommand(int i) {
        const int index = i % 8;
        switch (i % 4) {
            case 0: {
                float gain = -1.0f;
                if (!GetExtDevGain(skt_, index, &gain)) return false;
                EXPECT_EQ(gain, 1.5f + static_cast<float>(index)) << "command " << i;
                return true;
            }
            case 1: {
                uint32_t middle = 0;
                if (!GetMiddleCnt(skt_, &middle)) return false;
                EXPECT_EQ(middle, 4242u) << "command " << i;
                return true;
            }
            case 2: {
                // Later queries of the sequence may fail; their values are then untouched.
                int16_t c = -1, g = -1, t = -1, s = -1, a = -1;
                int32_t rate = -1;
                uint32_t target = 1;
                if (!GetScanParam(skt_, &c, &g, &t, &rate, &target, &s, &a)) return false;
                EXPECT_TRUE(c == 7 && g == 3 && t == 2 && s == 1) << "command " << i;
                EXPECT_TRUE(rate == -1 || rate == 4321) << "command " << i << ": " << rate;
                EXPECT_TRUE(target == 1 || target == 98765u) << "command " << i << ": " << target;
                EXPECT_TRUE(a == -1 || a == 2) << "command " << i << ": " << a;
                EXPECT_EQ(entry_->chCnt, 7) << "command " << i;
                return true;
            }
            default: {
                int16_t gainCode = 0, offsetCode = 0;
                if (!ReadGainOffset(skt_, index, &gainCode, &offsetCode)) return false;
                EXPECT_EQ(gainCode, 0x1000 + index) << "command " << i;
                EXPECT_EQ(offsetCode, 0x0200 + index) << "command " << i;
                return true;
            }
        }
    }
};

}  // namespace

TEST_P(ReplyTiming, NoCommandSucceedsWithAnotherCommandsAnswer) {
    const DelayPattern& pattern = GetParam();
    module_->setState(DistinctState());
    module_->SetReplyDelayMs(pattern.thenMs);
    module_->SetReplyDelaySequence(pattern.delaysMs, pattern.repeat);
    const auto start = std::chrono::steady_clock::now();
    int succeeded = 0;
    for (int i = 0; i < pattern.commands && !HasFailure(); ++i) succeeded += RunCommand(i) ? 1 : 0;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: %d commands, %d succeeded, %.1f s (%.0f ms a command)\n", pattern.name,
                pattern.commands, succeeded, seconds, 1000.0 * seconds / pattern.commands);
    if (pattern.someSucceed) {
        EXPECT_GT(succeeded, 0);
    }
    // Once the module answers promptly again, the connection is in step.
    module_->SetReplyDelaySequence({}, false);
    module_->SetReplyDelayMs(0);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(RunCommand(i)) << "after the pattern, command " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, ReplyTiming,
    ::testing::Values(
        DelayPattern{"Late2100Then300", {2100}, false, 300, 24, true},
        DelayPattern{"Late3000Then200", {3000}, false, 200, 24, true},
        DelayPattern{"AlternatingLateAndPrompt", {1500, 0}, true, 0, 24, true},
        DelayPattern{"LateBeyondTheLimitEachTime", {1200}, true, 0, 12, false},
        DelayPattern{"SeededRandomUpToFiveSeconds", SeededRandomDelays(400), false, 0, 120, true},
        DelayPattern{"Dropped", {0, 0, -1, 0, 0, 0, 0, -1, -1, 0, 0, 0, 0, 0}, false, 0, 14, true}),
    [](const ::testing::TestParamInfo<DelayPattern>& info) { return info.param.name; });
