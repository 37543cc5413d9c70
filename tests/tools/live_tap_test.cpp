// The live sample stream of orvane-log run --serve (/api/tap) as its consumers see it: every
// consumer gets the module's samples exactly, each at its own place; one that leaves in the
// middle of a frame leaves the others whole; one that reads slowly loses samples, and every
// frame says exactly how many; orvane-log tap writes the stream as raw int16 and as CSV, and
// asks for the token when the view has one.
#include <gtest/gtest.h>
#include <signal.h>

#include <sstream>
#include <thread>

#include "live_tap_reader.h"
#include "live_view_support.h"
#include "sim/sim.h"
#include "support/test_support.h"

using orvane::test::LiveRun;
using orvane::test::LoopbackAddress;
using orvane::test::MakeTempFolder;
using orvane::test::RunTool;
using orvane::test::StartLiveRun;
using orvane::test::TapFrame;
using orvane::test::TapReader;

namespace {

// What one consumer took from a stream, from its first frame to its end frame.
struct Taken {
    std::vector<TapFrame> frames;
    bool ended = false;
};

Taken Consume(TapReader& reader, int pauseMs = 0) {
    Taken taken;
    TapFrame frame;
    while (reader.Next(&frame)) {
        taken.frames.push_back(frame);
        if (frame.end()) {
            taken.ended = true;
            break;
        }
        if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    return taken;
}

// Every frame in sequence, its samples the module's at their indices, each frame beginning
// where the one before ended plus what it says was lost, and the gap flag set exactly
// then. The samples taken and lost, together, from the sample the stream began at (the
// oldest the ring held when the consumer came).
::testing::AssertionResult Exact(const Taken& taken, int channels, const std::string& stream,
                                 uint64_t* got, uint64_t* lost, uint64_t* begun = nullptr) {
    *got = *lost = 0;
    uint64_t next = taken.frames.empty() ? 0 : taken.frames[0].first - taken.frames[0].skipped;
    if (begun != nullptr) *begun = next;
    for (size_t i = 0; i < taken.frames.size(); ++i) {
        const TapFrame& f = taken.frames[i];
        std::ostringstream where;
        where << "frame " << i << " at sample " << f.first;
        if (f.sequence != i) return ::testing::AssertionFailure() << where.str() << ": sequence";
        if (f.channels != static_cast<uint32_t>(channels) || f.count % channels != 0 ||
            f.first % channels != 0)
            return ::testing::AssertionFailure() << where.str() << ": not whole scans";
        if (f.first != next + f.skipped || f.gap() != (f.skipped > 0))
            return ::testing::AssertionFailure()
                   << where.str() << ": after " << next << " with " << f.skipped << " lost";
        if (stream.compare(2 * f.first, f.samples.size(), f.samples) != 0)
            return ::testing::AssertionFailure() << where.str() << ": samples differ";
        *got += f.count;
        *lost += f.skipped;
        next = f.first + f.count;
    }
    return ::testing::AssertionSuccess();
}

std::vector<std::string> RunArgs(const std::string& name, std::vector<std::string> extra) {
    std::vector<std::string> args = {
        "run",     "--embedded-address",      LoopbackAddress(0), "--folder", MakeTempFolder(name),
        "--serve", LoopbackAddress(1) + ":0", "--serve-linger",   "60",       "-q"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// Once the run is over and its view lingers, Ctrl-C ends the view (one that came before
// the lingering would end the run, not the view).
void EndRun(LiveRun& run) {
    ASSERT_TRUE(orvane::test::WaitFor(
        [&] { return run.tool->Stderr().find("serving for") != std::string::npos; }, 60000))
        << run.tool->Stderr();
    run.tool->Signal(SIGINT);
    ASSERT_TRUE(run.tool->Wait(60000));
}

TEST(LiveTap, AConsumerThatLeavesMidFrameLeavesTheOthersWhole) {
    constexpr int kChannels = 4;
    constexpr uint64_t kSamples = 4ull * 4000 * 3;  // 3 s at 4000 scans/s
    LiveRun run =
        StartLiveRun(RunArgs("leaves", {"--channels", "4", "--rate", "4000", "--seconds", "3"}));
    ASSERT_GT(run.url.port, 0);
    const std::string host = run.url.host;
    const std::string stream = orvane::sim::ExpectedStream(kChannels, kSamples);

    TapReader first(host, run.url.port, "/api/tap?from=oldest");
    ASSERT_EQ(first.status(), 200);
    EXPECT_EQ(first.contentType(), "application/x-orvane-tap");
    Taken before;
    std::thread whole([&] { before = Consume(first); });
    {
        // In the middle of its first frame (headers are 56 bytes), with a reset.
        TapReader leaving(host, run.url.port, "/api/tap?from=oldest");
        ASSERT_EQ(leaving.status(), 200);
        leaving.LeaveAfter(56 + 10);
    }
    TapReader after(host, run.url.port, "/api/tap?from=oldest");
    const Taken later = Consume(after);
    whole.join();

    for (const Taken* taken : {static_cast<const Taken*>(&before), &later}) {
        uint64_t got = 0, lost = 0;
        EXPECT_TRUE(taken->ended);
        EXPECT_TRUE(Exact(*taken, kChannels, stream, &got, &lost));
        EXPECT_EQ(lost, 0u);  // the default ring holds this whole run
        EXPECT_EQ(got, kSamples);
        ASSERT_FALSE(taken->frames.empty());
        EXPECT_EQ(taken->frames.front().first, 0u);
        EXPECT_EQ(taken->frames.back().rate, 4000);
    }
    EndRun(run);
}

TEST(LiveTap, ASlowConsumerLosesSamplesAndEveryFrameSaysHowMany) {
    constexpr int kChannels = 8;
    constexpr uint64_t kSamples = 8ull * 20000 * 3;
    LiveRun run = StartLiveRun(RunArgs("slow", {"--channels", "8", "--rate", "20000", "--seconds",
                                                "3", "--ring-samples", "4000"}));
    ASSERT_GT(run.url.port, 0);
    const std::string stream = orvane::sim::ExpectedStream(kChannels, kSamples);
    // A small receive buffer, and a pause after every frame: the consumer falls behind the
    // ring of 4000 samples (a fortieth of a second of this stream) again and again.
    TapReader slow(run.url.host, run.url.port, "/api/tap?from=oldest", "", 4096);
    TapReader fast(run.url.host, run.url.port, "/api/tap?from=oldest");
    Taken quick;
    std::thread beside([&] { quick = Consume(fast); });
    const Taken taken = Consume(slow, 150);
    beside.join();

    uint64_t got = 0, lost = 0, begun = 0;
    EXPECT_TRUE(taken.ended);
    EXPECT_TRUE(Exact(taken, kChannels, stream, &got, &lost, &begun));
    EXPECT_GT(lost, 0u);
    EXPECT_GT(got, 0u);
    // What it got and what it was told it lost are the whole stream from where it began.
    EXPECT_EQ(begun + got + lost, kSamples);
    // The slow one changed nothing for the logging, nor for the consumer beside it.
    uint64_t quickGot = 0, quickLost = 0, quickBegun = 0;
    EXPECT_TRUE(Exact(quick, kChannels, stream, &quickGot, &quickLost, &quickBegun));
    EXPECT_EQ(quickBegun + quickGot + quickLost, kSamples);
    EndRun(run);
    EXPECT_NE(run.tool->Stdout().find("Check:   all 480000 samples in the files match"),
              std::string::npos)
        << run.tool->Stdout();
}

TEST(LiveTap, TheTapCommandWritesTheStreamRawAndAsCsvWithTheToken) {
    const std::string token = "tap-test-token-0123456789";
    LiveRun run = StartLiveRun(RunArgs("command", {"--channels", "2", "--rate", "2000", "--seconds",
                                                   "3", "--serve-token", token}));
    ASSERT_GT(run.url.port, 0);
    const std::string url =
        "http://" + run.url.host + ":" + std::to_string(run.url.port) + "/api/tap";

    const auto refused = RunTool({"tap", url});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("answered 401"), std::string::npos) << refused.err;

    // While the run goes on: the first scans as CSV, then all of it raw, to the end.
    const auto csv =
        RunTool({"tap", url + "?token=" + token, "--from", "oldest", "--csv", "--scans", "3"});
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    EXPECT_EQ(csv.out, "scan,time_s,ch0,ch1\n0,0,0,4096\n1,0.0005,1,4097\n2,0.001,2,4098\n");
    const auto raw = RunTool({"tap", url, "--from", "oldest", "--token", token});
    ASSERT_EQ(raw.exitCode, 0) << raw.err;
    EXPECT_TRUE(raw.out == orvane::sim::ExpectedStream(2, 2 * 6000)) << raw.out.size();
    EndRun(run);
}

}  // namespace

namespace {

// A run whose view does not linger: a consumer still behind when the acquisition ends gets
// the rest of it and the stream's end before the view stops, not a stream cut off as the
// tool exits.
TEST(LiveTap, AConsumerBehindAtTheEndGetsTheRestWhenTheViewDoesNotLinger) {
    constexpr int kChannels = 8;
    constexpr uint64_t kSamples = 8ull * 50000 * 2;  // 2 s at 50000 scans/s: 1.6 MB
    LiveRun run = StartLiveRun({"run", "--embedded-address", LoopbackAddress(0), "--folder",
                                MakeTempFolder("no-linger"), "--serve", LoopbackAddress(1) + ":0",
                                "--channels", "8", "--rate", "50000", "--seconds", "2"});
    ASSERT_GT(run.url.port, 0);
    // A small receive buffer and a pause after every frame: it takes the stream slower than
    // it comes, so that it is behind at the end by more than the connection's buffers hold,
    // yet never still for long (a connection idle for seconds is closed by the server).
    TapReader late(run.url.host, run.url.port, "/api/tap?from=oldest", "", 32768);
    const Taken taken = Consume(late, 30);
    uint64_t got = 0, lost = 0, begun = 0;
    EXPECT_TRUE(taken.ended);
    EXPECT_TRUE(Exact(taken, kChannels, orvane::sim::ExpectedStream(kChannels, kSamples), &got,
                      &lost, &begun));
    EXPECT_EQ(begun + got + lost, kSamples);
    EXPECT_EQ(lost, 0u);  // the default ring holds the whole run
    ASSERT_TRUE(run.tool->Wait(60000));
    EXPECT_EQ(run.tool->exitCode(), 0) << run.tool->Stderr();
}

}  // namespace
