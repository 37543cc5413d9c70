// The progress text of a run.
#include "tools/progress.h"

#include <gtest/gtest.h>

using orvane::tools::LiveLine;
using orvane::tools::PlainLine;
using orvane::tools::Progress;

namespace {

Progress Sample(uint64_t samples, uint64_t target, double duration) {
    Progress p;
    p.samples = samples;
    p.rate = 8000.4;
    p.elapsedSeconds = 1.25;
    p.currentFile = "2018_08_20_07_46/127_0_0_1_2018_08_20_07_46_53.bin";
    p.target = target;
    p.durationSeconds = duration;
    return p;
}

TEST(Progress, LiveLineShowsCountsBarAndFile) {
    struct Case {
        Progress progress;
        const char* line;
    };
    const Case cases[] = {
        {Sample(10000, 0, 0), "10000 samples  8000/s  1.2 s  127_0_0_1_2018_08_20_07_46_53.bin"},
        {Sample(10000, 40000, 0),
         "10000 samples  8000/s  1.2 s  [##--------]  25%  ...0_1_2018_08_20_07_46_53.bin"},
        // The duration is nearer to its end than the target: it sets the bar.
        {Sample(10000, 40000, 2.5),
         "10000 samples  8000/s  1.2 s  [#####-----]  50%  ...0_1_2018_08_20_07_46_53.bin"},
        // Beyond the target the bar stays full.
        {Sample(50000, 40000, 0),
         "50000 samples  8000/s  1.2 s  [##########] 100%  ...0_1_2018_08_20_07_46_53.bin"},
    };
    for (const Case& c : cases) {
        std::string line = LiveLine(c.progress);
        EXPECT_EQ(line, c.line);
        EXPECT_LE(line.size(), 79u);
    }
}

TEST(Progress, LiveLineFitsNarrowColumnsAndWorksBeforeTheFirstFile) {
    Progress p = Sample(123, 1000, 0);
    EXPECT_LE(LiveLine(p, 40).size(), 40u);
    EXPECT_EQ(LiveLine(p, 20), "123 samples  8000/s ");
    p.currentFile.clear();
    EXPECT_EQ(LiveLine(p), "123 samples  8000/s  1.2 s  [#---------]  12%");
}

TEST(Progress, PlainLineIsComplete) {
    Progress p = Sample(10000, 40000, 0);
    p.unit = "packets";
    EXPECT_EQ(PlainLine(p),
              "progress: 10000 packets, 8000 packets/s, 1.2 s, 25% done, file "
              "2018_08_20_07_46/127_0_0_1_2018_08_20_07_46_53.bin");
    EXPECT_EQ(PlainLine(Progress{}), "progress: 0 samples, 0 samples/s, 0.0 s");
}

TEST(Progress, RateOverTheLastSecond) {
    orvane::tools::RateMeter meter(1.0);
    EXPECT_EQ(meter.Update(0.0, 0), 0.0);
    EXPECT_DOUBLE_EQ(meter.Update(0.5, 500), 1000.0);
    EXPECT_DOUBLE_EQ(meter.Update(1.0, 1000), 1000.0);
    // The first second had 1000 per second; the next half second none.
    EXPECT_DOUBLE_EQ(meter.Update(1.5, 1000), 500.0 / 1.0);
    EXPECT_DOUBLE_EQ(meter.Update(3.0, 1000), 0.0);
    // A cleared count gives no negative rate.
    EXPECT_EQ(meter.Update(3.5, 10), 0.0);
}

}  // namespace
