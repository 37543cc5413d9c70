// The processor limit of the benchmarks, seen by the threads started under it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>

#include "platform/programs.h"
#include "support/platform_facts.h"

namespace platform = orvane::platform;

namespace {

// How many processors the thread that asks may run on, from its own status ("Cpus_allowed_list:
// 0-3,8"); -1 where the system has no such file.
int AllowedProcessors() {
    std::ifstream status("/proc/thread-self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Cpus_allowed_list:", 0) != 0) continue;
        int count = 0;
        size_t at = line.find(':') + 1;
        while (at < line.size()) {
            const size_t comma = line.find(',', at);
            const std::string range =
                line.substr(at, comma == std::string::npos ? comma : comma - at);
            const size_t dash = range.find('-');
            count += dash == std::string::npos
                         ? 1
                         : std::stoi(range.substr(dash + 1)) - std::stoi(range.substr(0, dash)) + 1;
            if (comma == std::string::npos) break;
            at = comma + 1;
        }
        return count;
    }
    return -1;
}

int AllowedInANewThread() {
    int count = 0;
    std::thread([&] { count = AllowedProcessors(); }).join();
    return count;
}

}  // namespace

TEST(LimitToProcessors, NewThreadsKeepToTheLimitUntilItIsLifted) {
    const int all = AllowedProcessors();
    if (all < 0) GTEST_SKIP() << "no per-thread status to read the limit from";
    if (orvane::test::UnderWine()) {
        GTEST_SKIP() << "under Wine /proc shows the Linux affinity of the thread, which Wine "
                        "does not set from the Windows process affinity of new threads";
    }
    ASSERT_TRUE(platform::LimitToProcessors(1));
    EXPECT_EQ(AllowedInANewThread(), 1);
    if (all >= 2) {
        ASSERT_TRUE(platform::LimitToProcessors(2));  // a second limit picks from all again
        EXPECT_EQ(AllowedInANewThread(), 2);
    }
    EXPECT_FALSE(platform::LimitToProcessors(all + 1));  // more than there are: unchanged
    EXPECT_FALSE(platform::LimitToProcessors(-1));
    EXPECT_EQ(AllowedInANewThread(), all >= 2 ? 2 : 1);
    ASSERT_TRUE(platform::LimitToProcessors(0));
    EXPECT_EQ(AllowedInANewThread(), all);
}
