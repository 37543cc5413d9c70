// The write queue's size, an extension: the exported setter's range and the environment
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

// A size of 0 is expected both for an unset variable and for a refused one; `logged` is what
// separates the two.
struct LoadCase {
    const char* name;
    const char* value;  // null leaves the variable unset
    int32_t size;
    bool logged;  // an unusable value is noted in the diagnostic log
    // GoogleTest finds this by argument lookup and prints the name instead of the raw bytes.
    friend void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }
};

class WriteQueueAtLoad : public ::testing::TestWithParam<LoadCase> {};

}  // namespace

TEST(WriteQueueSetter, AcceptsZeroToOneGibibyteAndReturnsTheSizeBefore) {
    struct Case {
        int32_t value, result, after;
    };
    // The order matters, since each row starts from the size the previous one left: 1025 is
    // refused and 1024 stays. The first row needs a size of 0.
    const std::vector<Case> cases = {{8, 0, 8},      {1024, 8, 1024}, {1025, -1, 1024},
                                     {-1, -1, 1024}, {0, 1024, 0},    {-2147483647, -1, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(SetWriteQueueSize(c.value), c.result) << c.value;
        // Setting the size already in force returns it, which serves as a getter: after the
        // refused 1025, setting 1024 must return 1024.
        EXPECT_EQ(SetWriteQueueSize(c.after), c.after) << c.value;
    }
}

TEST_P(WriteQueueAtLoad, TakesTheVariableOrLogsWhyNot) {
    const LoadCase& c = GetParam();
    ClearLog();
    const std::string output = MakeTempFolder("write-queue") + "/stdout.txt";
    // Set before the child starts, because the library reads it on loading, and removed afterwards
    // so later children do not inherit it.
    orvane::platform::SetEnvironment("ORVANE_WRITE_QUEUE_MIB", c.value);
    orvane::platform::RunChild(ORVANE_LOAD_PROBE, {ORVANE_LIBRARY_PATH, "writequeue"}, output);
    orvane::platform::SetEnvironment("ORVANE_WRITE_QUEUE_MIB", nullptr);
    EXPECT_EQ(ReadTextFile(output), std::to_string(c.size) + "\n");
    EXPECT_EQ(LogMessages("ORVANE_WRITE_QUEUE_MIB").size(), c.logged ? 1u : 0u);
}

// The names become part of the test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Values, WriteQueueAtLoad,
                         ::testing::Values(LoadCase{"Unset", nullptr, 0, false},
                                           LoadCase{"Empty", "", 0, false},
                                           LoadCase{"Sixteen", "16", 16, false},
                                           LoadCase{"Largest", "1024", 1024, false},
                                           LoadCase{"TooLarge", "1025", 0, true},
                                           LoadCase{"WithUnit", "16M", 0, true},
                                           LoadCase{"Negative", "-1", 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });
