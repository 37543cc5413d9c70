// Counts past the library's 32 bits: the count that turns over is taken into 64 bits, and
// targets the library cannot hold are kept by the tool.
#include <gtest/gtest.h>

#include "tools/acquisition/module_count.h"
#include "tools/acquisition/run_watch.h"
#include "tools/acquisition/stage_plan.h"

using orvane::tools::CountUnwrapper;
using orvane::tools::LibraryTarget;
using orvane::tools::PlanModuleRun;
using orvane::tools::RunOptions;

namespace {

TEST(Counts, TheLibrarysCountIsUnwrappedAsItTurnsOver) {
    // What the library reports, poll after poll, and the total the tool must see.
    struct Step {
        uint32_t reported;
        uint64_t total;
    };
    const Step steps[] = {
        {0, 0},
        {4056307304u, 4056307304ull},
        {4294967295u, 4294967295ull},
        {188532104u, 4294967296ull + 188532104u},  // turned over since the last poll
        {188532104u, 4294967296ull + 188532104u},  // unchanged
        {4000000000u, 4294967296ull + 4000000000ull},
        {5u, 2 * 4294967296ull + 5u},  // and again
    };
    CountUnwrapper counter;
    for (const Step& step : steps) {
        EXPECT_EQ(counter.Update(step.reported), step.total) << step.reported;
    }
    EXPECT_EQ(counter.total(), 2 * 4294967296ull + 5u);
}

TEST(Counts, TargetsBeyondTheLibrarysReachAreTheTools) {
    struct Case {
        uint64_t scans;
        int channels;
        int trigger;
        uint32_t library;
    };
    const Case cases[] = {
        {0, 8, 0, 0},                    // no target
        {500, 8, 0, 4000},               // samples, as the library counts
        {536870911, 8, 0, 4294967288u},  // the most whole scans that fit
        {536870912, 8, 0, 0},            // 2^32 samples: the tool stops the run
        {600000000, 8, 0, 0},            //
        {25, 8, 8, 25},                  // packet mode counts packets
        {5000000000ull, 1, 8, 0},        //
    };
    for (const Case& c : cases) {
        RunOptions options;
        options.scans = c.scans;
        options.channels = c.channels;
        options.trigger = c.trigger;
        EXPECT_EQ(LibraryTarget(PlanModuleRun(options).configure.shape), c.library)
            << c.scans << " x " << c.channels;
    }
}

}  // namespace

// The module's own count: it turns over at 2^32 like the library's, but a module may also
// step it back a little (a correction); that is taken as it comes, never as a turn.
TEST(Counts, TheModulesCountTurnsOverOrStepsBackButNeverJumps) {
    struct Step {
        uint32_t count;
        uint64_t total;
    };
    const Step steps[] = {{1000, 1000},
                          {5000, 5000},
                          {4000, 4000},                  // a step back
                          {0x7FFFFF00u, 0x7FFFFF00ull},  // forward, less than half the range
                          {0xFFFFFE00u, 0xFFFFFE00ull},
                          {0x100u, 0x100000100ull},  // round the top
                          {0x80u, 0x100000080ull},   // back again, a little
                          {0x7FFFFF80u, 0x17FFFFF80ull}};
    uint64_t total = 0;
    uint32_t last = 0;
    for (const Step& s : steps) {
        total = orvane::tools::AdvanceModuleCount(total, last, s.count);
        last = s.count;
        EXPECT_EQ(total, s.total) << s.count;
    }
    EXPECT_EQ(orvane::tools::AdvanceModuleCount(10, 20, 5), 0u);  // never below 0
}
