// The progress text of a run: what the live line keeps as the terminal narrows, the time
// left, the warning while no data comes, and the plain line.
#include "tools/acquisition/progress.h"

#include <gtest/gtest.h>

using orvane::tools::LiveLine;
using orvane::tools::PlainLine;
using orvane::tools::RunPhase;
using orvane::tools::RunState;

namespace {

RunState Receiving(uint64_t scans, uint64_t targetScans, double duration) {
    RunState s;
    s.phase = RunPhase::kReceiving;
    s.channels = 8;
    s.scans = scans;
    s.samples = scans * 8;
    s.rate = 1000.4;
    s.elapsedSeconds = 1.25;
    s.sinceFirstSample = 1.0;
    s.files = {"2018_08_20_07_46/127_0_0_1_2018_08_20_07_46_53.bin"};
    s.targetScans = targetScans;
    s.durationSeconds = duration;
    return s;
}

TEST(Progress, LiveLineShowsCountsTimeLeftBarAndFile) {
    struct Case {
        RunState state;
        const char* line;
    };
    const Case cases[] = {
        {Receiving(10000, 0, 0),
         "10000 scans  1000 scans/s  1.2 s  127_0_0_1_2018_08_20_07_46_53.bin"},
        {Receiving(10000, 40000, 0),
         "10000 scans  1000 scans/s  1.2 s  30 s left  [##--------]  25%  "
         "127_0_0_1_2018_08_20_07_46_53.bin"},
        // The duration counts from the first sample and is nearer its end: it sets both.
        {Receiving(10000, 40000, 2.5),
         "10000 scans  1000 scans/s  1.2 s  2 s left  [####------]  40%  "
         "127_0_0_1_2018_08_20_07_46_53.bin"},
        // Beyond the target the bar stays full; long times read as h:mm:ss.
        {Receiving(50000, 40000, 0),
         "50000 scans  1000 scans/s  1.2 s  0 s left  [##########] 100%  "
         "127_0_0_1_2018_08_20_07_46_53.bin"},
        {Receiving(0, 4000000, 0),
         "0 scans  1000 scans/s  1.2 s  1:06:38 left  [----------]   0%  "
         "127_0_0_1_2018_08_20_07_46_53.bin"},
    };
    for (const Case& c : cases) EXPECT_EQ(LiveLine(c.state, 200), c.line);
}

// A narrower terminal drops the least needed parts first (file, bar, elapsed time), then
// cuts; the line never exceeds the width, so it never wraps.
TEST(Progress, LiveLineFitsTheWidth) {
    const RunState s = Receiving(10000, 40000, 0);
    EXPECT_EQ(LiveLine(s, 62), "10000 scans  1000 scans/s  1.2 s  30 s left  [##--------]  25%");
    EXPECT_EQ(LiveLine(s, 45), "10000 scans  1000 scans/s  1.2 s  30 s left");
    EXPECT_EQ(LiveLine(s, 38), "10000 scans  1000 scans/s  30 s left");
    EXPECT_EQ(LiveLine(s, 22), "10000 scans  30 s left");
    EXPECT_EQ(LiveLine(s, 8), "10000 sc");
    for (size_t columns = 1; columns < 130; ++columns) {
        EXPECT_LE(LiveLine(s, columns).size(), columns);
    }
}

// While no data comes the warning leads the line and is the last thing dropped.
TEST(Progress, NoDataIsSaidFirst) {
    RunState s = Receiving(10000, 0, 0);
    s.phase = RunPhase::kStalled;
    s.secondsWithoutData = 5.25;
    s.rate = 0;
    EXPECT_EQ(LiveLine(s, 200).rfind("NO DATA for 5.2 s  10000 scans  0 scans/s", 0), 0u)
        << LiveLine(s, 200);
    EXPECT_EQ(LiveLine(s, 30), "NO DATA for 5.2 s  10000 scans");
    s.phase = RunPhase::kWaiting;
    s.scans = s.samples = 0;
    s.sinceFirstSample = -1;
    s.files.clear();
    EXPECT_EQ(LiveLine(s, 200), "waiting for data 5.2 s  0 scans  0 scans/s  1.2 s");
}

TEST(Progress, PlainLineIsComplete) {
    RunState s = Receiving(10000, 40000, 0);
    EXPECT_EQ(PlainLine(s),
              "progress: 10000 scans (80000 samples), 1000 scans/s, 1.2 s, 25% done, 30 s left, "
              "file 2018_08_20_07_46/127_0_0_1_2018_08_20_07_46_53.bin");
    s.packetMode = true;
    s.phase = RunPhase::kStalled;
    s.secondsWithoutData = 4;
    s.targetScans = 0;
    s.files.clear();
    EXPECT_EQ(PlainLine(s), "progress: 10000 packets, 1000 packets/s, 1.2 s, NO DATA for 4.0 s");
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

// The run's health in the progress: the disk's runway below ten minutes, a write queue that
// fills, and a loss once measured; nothing of them while all is well or not yet known.
TEST(Progress, HealthIsSaidOnlyWhenItMatters) {
    struct Case {
        const char* name;
        double runwaySeconds;
        uint64_t queued, queue;
        bool ended, measured;
        uint64_t lost;
        const char* live;   // a part the live line holds, "" for none of these
        const char* plain;  // the same for the plain line
    };
    const Case cases[] = {
        {"AllWell", 3600, 0, 1 << 20, false, false, 0, "", ""},
        {"RunwayUnknown", -1, 0, 1 << 20, false, false, 0, "", ""},
        {"RunwayShort", 599, 0, 1 << 20, false, false, 0, "DISK FULL IN 9:59", "DISK FULL IN 9:59"},
        {"QueueFilling", 3600, 200000, 1000000, false, false, 0, "write queue 20%",
         "write queue 20%"},
        {"LossMeasured", 3600, 0, 1 << 20, true, true, 4096, "LOST 4096 samples", "4096 lost"},
        {"NoLossMeasured", 3600, 0, 1 << 20, true, true, 0, "", "0 lost"},
        {"LossNotMeasured", 3600, 0, 1 << 20, true, false, 0, "", ""},
    };
    for (const Case& c : cases) {
        RunState s = Receiving(10000, 0, 0);
        s.runwaySeconds = c.runwaySeconds;
        s.queuedBytes = c.queued;
        s.queueBytes = c.queue;
        if (c.ended) s.phase = RunPhase::kEnded;
        s.lossMeasured = c.measured;
        s.samplesLost = c.lost;
        const std::string live = LiveLine(s, 300), plain = PlainLine(s);
        for (const char* word : {"DISK FULL", "write queue", "LOST", " lost"}) {
            EXPECT_EQ(live.find(word) != std::string::npos,
                      c.live[0] != '\0' && std::string(c.live).find(word) != std::string::npos)
                << c.name << ": " << live;
            EXPECT_EQ(plain.find(word) != std::string::npos,
                      c.plain[0] != '\0' && std::string(c.plain).find(word) != std::string::npos)
                << c.name << ": " << plain;
        }
        if (c.live[0] != '\0') {
            EXPECT_NE(live.find(c.live), std::string::npos) << c.name << live;
        }
        if (c.plain[0] != '\0') {
            EXPECT_NE(plain.find(c.plain), std::string::npos) << c.name << plain;
        }
    }
}
