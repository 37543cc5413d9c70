// The waiting-poll extension's setting: the exported setter's range, and the environment
// variable that sets it when the library loads.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "OrvaneLogger/orvane.h"
#include "platform/programs.h"
#include "support/test_support.h"

using namespace orvane::test;

namespace {

struct SetterCase {
    int32_t value;
    int32_t result;  // the wait before, or -1
    int32_t after;   // the wait in force afterwards
};

// What a freshly loaded library (in a child process) takes from the variable; `value`
// null leaves the variable unset.
struct LoadCase {
    const char* name;
    const char* value;
    int32_t wait;
    bool logged;  // an unusable value is noted in the diagnostic log
    friend void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }
};

std::string WaitAfterLoad(const char* value) {
    const std::string output = MakeTempFolder("poll-wait") + "/stdout.txt";
    orvane::platform::SetEnvironment("ORVANE_DATA_POLL_WAIT_MS", value);
    orvane::platform::RunChild(ORVANE_LOAD_PROBE, {ORVANE_LIBRARY_PATH, "pollwait"}, output);
    orvane::platform::SetEnvironment("ORVANE_DATA_POLL_WAIT_MS", nullptr);
    return ReadTextFile(output);
}

class PollWaitAtLoad : public ::testing::TestWithParam<LoadCase> {};

}  // namespace

TEST(PollWaitSetter, AcceptsZeroToOneThousandAndReturnsTheWaitBefore) {
    const std::vector<SetterCase> cases = {{5, 0, 5},      {1000, 5, 1000}, {1001, -1, 1000},
                                           {-1, -1, 1000}, {0, 1000, 0},    {-2147483647, -1, 0}};
    for (const SetterCase& c : cases) {
        EXPECT_EQ(SetDataPollWait(c.value), c.result) << c.value;
        EXPECT_EQ(SetDataPollWait(c.after), c.after) << c.value;  // unchanged: reads itself back
    }
}

TEST_P(PollWaitAtLoad, TakesTheVariableOrLogsWhyNot) {
    const LoadCase& c = GetParam();
    ClearLog();
    EXPECT_EQ(WaitAfterLoad(c.value), std::to_string(c.wait) + "\n");
    EXPECT_EQ(LogMessages("ORVANE_DATA_POLL_WAIT_MS").size(), c.logged ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Values, PollWaitAtLoad,
    ::testing::Values(LoadCase{"Unset", nullptr, 0, false}, LoadCase{"Empty", "", 0, false},
                      LoadCase{"One", "1", 1, false}, LoadCase{"Largest", "1000", 1000, false},
                      LoadCase{"Zero", "0", 0, false}, LoadCase{"TooLarge", "1001", 0, true},
                      LoadCase{"Negative", "-1", 0, true}, LoadCase{"WithUnit", "5ms", 0, true},
                      LoadCase{"Blank", " 5", 0, true}),
    [](const auto& info) { return std::string(info.param.name); });
