/*
 * Checks the timer against real sleeps and the platform's counter frequency, and lets one thread
 * reset it while another reads. Lower bounds are exact because a sleep lasts at least its time;
 * upper bounds are wide to allow for a busy machine.
 */
#include <gtest/gtest.h>

#include <thread>

#include "frame/hires_timer.h"

TEST(HiResTimer, StartsResetAndMeasuresForward) {
    HiResTimer timer;
    const double first = timer.ElapsedMs();
    EXPECT_GE(first, 0.0);
    EXPECT_LT(first, 1000.0);  // generous: only "a fraction of the time since construction"
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(timer.ElapsedMs(), 20.0);
    timer.Reset();
    EXPECT_LT(timer.ElapsedMs(), 20.0 + 1000.0);
}

TEST(HiResTimer, NowMsLeavesTheMarkAlone) {
    HiResTimer timer;
    const double before = timer.NowMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const double after = timer.NowMs();
    EXPECT_GE(after - before, 30.0);
    // The mark was set before `before` was read, so the elapsed time covers the whole span; had
    // NowMs moved the mark, it would fall short.
    EXPECT_GE(timer.ElapsedMs(), after - before);
}

TEST(HiResTimer, TicksPerMillisecondComeFromTheCounterFrequency) {
    HiResTimer timer;
    int64_t frequency = 0;
    ASSERT_TRUE(orvane::platform::PerfFrequency(&frequency));
    EXPECT_DOUBLE_EQ(timer.ticksPerMs, static_cast<double>(frequency) / 1000.0);
}

TEST(HiResTimer, ResetRacingWithReadsNeverGoesNegative) {
    HiResTimer timer;
    std::atomic<bool> stop{false};
    std::thread resetter([&] {
        while (!stop.load()) timer.Reset();
    });
    for (int i = 0; i < 100000; ++i) ASSERT_GE(timer.ElapsedMs(), -1e-3);
    // Must precede the join, as the resetter loops until it sees the flag.
    stop = true;
    resetter.join();
}
