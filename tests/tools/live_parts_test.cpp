// The live view's parts that need no server: where it listens, its token, the reduction of
// traces to columns, reading back the end of files being written, and its JSON text.
#include <gtest/gtest.h>

#include <fstream>

#include "sim/sim.h"
#include "support/test_support.h"
#include "tools/base/json.h"
#include "tools/http/access_token.h"
#include "tools/http/serve_address.h"
#include "tools/views/live_server.h"
#include "tools/views/sample_tail.h"
#include "tools/views/status_render.h"
#include "tools/views/trace_columns.h"

namespace live = orvane::tools::live;

namespace {

// A bare port means loopback, so listening more widely takes an address written out. Of names only
// localhost appears among the accepted cases, and it comes back as 127.0.0.1.
TEST(LiveServeAddress, ParsesPortAndAddressAndRefusesTheRest) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        int port;
    };
    // The ports try both ends of the range: 0 and 65535 pass, 65536 and -1 do not. An address
    // needs four parts of at most 255 and a port after its colon.
    const Case cases[] = {
        {"8080", true, "127.0.0.1", 8080},
        {"0", true, "127.0.0.1", 0},
        {"127.77.19.1:65535", true, "127.77.19.1", 65535},
        {"0.0.0.0:80", true, "0.0.0.0", 80},
        {"localhost:81", true, "127.0.0.1", 81},
        {"", false, "", 0},
        {"http", false, "", 0},
        {"65536", false, "", 0},
        {"-1", false, "", 0},
        {"10.0.0.1:", false, "", 0},
        {"10.0.0:80", false, "", 0},
        {"10.0.0.256:80", false, "", 0},
        {"example.org:80", false, "", 0},
        {"[::1]:80", false, "", 0},
    };
    for (const Case& c : cases) {
        live::ServeAddress address;
        std::string error;
        EXPECT_EQ(live::ParseServeAddress(c.text, &address, &error), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(address.host, c.host) << c.text;
            EXPECT_EQ(address.port, c.port) << c.text;
        } else {
            // The message has to name the option, so that a user can tell which argument was
            // refused.
            EXPECT_NE(error.find("--serve"), std::string::npos) << c.text << ": " << error;
        }
    }
}

// A view on every address is shown at one a browser opens; any other as it is.
TEST(LiveServeAddress, TheUrlShownIsOneABrowserOpens) {
    EXPECT_EQ(orvane::tools::live::BrowserUrl("0.0.0.0", 8080), "http://127.0.0.1:8080/");
    EXPECT_EQ(orvane::tools::live::BrowserUrl("10.0.0.7", 80), "http://10.0.0.7:80/");
    EXPECT_EQ(orvane::tools::live::BrowserUrl("127.0.0.2", 9), "http://127.0.0.2:9/");
}

// Two different inputs are judged here: IsLoopback takes a bare address, while
// IsLoopbackHostHeader takes what a client sent, which may carry a port, a name or a bracketed
// IPv6 address.
TEST(LiveServeAddress, LoopbackAndHostHeaders) {
    EXPECT_TRUE(live::IsLoopback("127.0.0.1"));
    EXPECT_TRUE(live::IsLoopback("127.77.19.1"));
    EXPECT_FALSE(live::IsLoopback("0.0.0.0"));
    // 127 counts only as the first part of the address, so a search for it anywhere in the text
    // would fail here.
    EXPECT_FALSE(live::IsLoopback("10.127.0.1"));
    EXPECT_FALSE(live::IsLoopback("127.0.0"));

    struct Case {
        const char* host;
        bool loopback;
    };
    const Case cases[] = {
        {"127.0.0.1", true},
        {"127.77.19.1:8719", true},
        {"localhost", true},
        {"localhost:80", true},
        {"[::1]", true},
        {"[::1]:8080", true},
        {"", false},
        {"evil.example", false},
        {"evil.example:8719", false},
        {"127.0.0.1.nip.io", false},
        {"localhost.evil:80", false},
        {"127.0.0.1:x", false},
        {"[::1]x", false},
        {"192.168.1.5:8719", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(live::IsLoopbackHostHeader(c.host), c.loopback) << "Host: " << c.host;
    }
}

TEST(LiveToken, MadeTokensAreLongRandomAndUsable) {
    const std::string a = live::GenerateToken(), b = live::GenerateToken();
    // 32 hex digits stand for 16 bytes, or 128 bits.
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
    EXPECT_NE(a, b);
    // A made token has to pass the same rule as one given by the user, or the program would refuse
    // its own.
    EXPECT_EQ(live::TokenProblem(a), "");
}

// TokenProblem returns "" for a usable token and a text otherwise. The shortest accepted length is
// 16: the first token has exactly that many characters, the third has 15 and fails.
TEST(LiveToken, GivenTokensMustBeLongAndPlain) {
    EXPECT_EQ(live::TokenProblem("abcdefghijklmnop"), "");
    EXPECT_EQ(live::TokenProblem("A1-._~A1-._~A1-._~"), "");
    EXPECT_NE(live::TokenProblem("abcdefghijklmno"), "");  // 15
    EXPECT_NE(live::TokenProblem(""), "");
    // This one and the two after it are long enough, so it is the single semicolon, space or line
    // break that has them refused.
    EXPECT_NE(live::TokenProblem("abcdefghijklmnop;x"), "");  // would end a cookie
    EXPECT_NE(live::TokenProblem("abcdefgh ijklmnop"), "");
    EXPECT_NE(live::TokenProblem("abcdefghijklmnop\n"), "");
}

// The unequal pairs differ in the last byte, in the first byte, and in length by one either way,
// so a comparison that stops early or looks only at the shorter text fails at least one of them.
TEST(LiveToken, ComparisonNeedsEveryByte) {
    const std::string token = "0123456789abcdef0123456789abcdef";
    EXPECT_TRUE(live::TokensEqual(token, token));
    EXPECT_FALSE(live::TokensEqual(token, "0123456789abcdef0123456789abcdee"));
    EXPECT_FALSE(live::TokensEqual(token, "1123456789abcdef0123456789abcdef"));
    EXPECT_FALSE(live::TokensEqual(token, token.substr(0, 31)));
    EXPECT_FALSE(live::TokensEqual(token, token + "0"));
    EXPECT_FALSE(live::TokensEqual(token, ""));
    EXPECT_FALSE(live::TokensEqual("", token));
    // A byte that is 0 where the other text has ended is still a difference.
    EXPECT_FALSE(live::TokensEqual("ab", std::string("ab\0", 3)));
}

// The places are tried in a fixed order: the Authorization header, then the cookie, then the
// query. The second case fills all three and expects the header's token, the third leaves the
// header empty and expects the cookie's.
TEST(LiveToken, FoundInHeaderCookieOrQuery) {
    struct Case {
        const char* authorization;
        const char* cookies;
        const char* query;
        const char* token;
    };
    // Spaces around a bearer token are dropped. A cookie counts only under its whole name, so
    // "not_orvane_token" is passed over, and a scheme other than Bearer falls through to the query
    // instead of ending the search.
    const Case cases[] = {
        {"Bearer abc", "", "", "abc"},
        {"Bearer  abc ", "orvane_token=def", "ghi", "abc"},
        {"", "a=1; orvane_token=def; b=2", "ghi", "def"},
        {"", "orvane_token=def", "", "def"},
        {"", "not_orvane_token=def", "ghi", "ghi"},
        {"Basic abc", "", "ghi", "ghi"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(live::TokenOfRequest(c.authorization, c.cookies, c.query), c.token)
            << c.authorization << " | " << c.cookies << " | " << c.query;
    }
}

// Interleaved scans of `channels` channels whose value is the scan number, channel c plus
// c * 1000.
std::vector<int16_t> Ramp(int channels, int scans) {
    std::vector<int16_t> samples;
    for (int s = 0; s < scans; ++s) {
        // The channels lie 1000 apart, so a value tells its channel as long as there are at most
        // 1000 scans. The largest value used here, 1000 + 2000 = 3000, fits in 16 bits.
        for (int c = 0; c < channels; ++c) samples.push_back(static_cast<int16_t>(s + c * 1000));
    }
    return samples;
}

// 10000 scans in 10 columns make 1000 scans a column, so scan 7777 belongs to column 7 and scan
// 123 to column 0. A reduction that averaged or skipped samples would flatten or miss a spike one
// sample long.
TEST(LiveTraceColumns, OneSampleSpikeStaysVisible) {
    std::vector<int16_t> samples(2 * 10000, 0);
    // Samples are interleaved: scan s of channel c is at 2 * s + c.
    samples[2 * 7777 + 1] = 30000;  // channel 1, scan 7777
    samples[2 * 123] = -30000;      // channel 0, scan 123
    auto columns = live::ReduceToColumns(samples, 2, 10000, 10);
    ASSERT_EQ(columns.size(), 2u);
    ASSERT_EQ(columns[1].max.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(columns[1].max[i], i == 7 ? 30000 : 0) << "column " << i;
        EXPECT_EQ(columns[0].min[i], i == 0 ? -30000 : 0) << "column " << i;
        // The other channel and the opposite extreme stay 0, which shows that the channels are not
        // mixed and that a peak does not leak into the minimum.
        EXPECT_EQ(columns[1].min[i], 0);
        EXPECT_EQ(columns[0].max[i], 0);
    }
}

TEST(LiveTraceColumns, ColumnsCoverEveryScanOnce) {
    struct Case {
        int scans;
        uint32_t columns;
        size_t expected;
    };
    // There are never more columns than scans: 5 scans asked for in 100 columns give 5. With 1001
    // scans in 1000 columns one column has to take two scans, and 0 scans give no columns, though
    // still an entry for each channel.
    const Case cases[] = {{10, 3, 3}, {7, 7, 7}, {5, 100, 5}, {1001, 1000, 1000}, {0, 10, 0}};
    for (const Case& c : cases) {
        auto columns = live::ReduceToColumns(Ramp(3, c.scans), 3, c.scans, c.columns);
        // Stops the test here if a channel is missing, since the lines below index channel 2.
        ASSERT_EQ(columns.size(), 3u);
        ASSERT_EQ(columns[2].min.size(), c.expected) << c.scans << " in " << c.columns;
        // On a ramp, each column starts one after the previous one ended: no gap, no overlap.
        int next = 2000;
        for (size_t i = 0; i < c.expected; ++i) {
            EXPECT_EQ(columns[2].min[i], next) << c.scans << " in " << c.columns << ", " << i;
            next = columns[2].max[i] + 1;
        }
        // Catches scans dropped at the end, which the loop cannot see. For 10 scans channel 2 runs
        // from 2000 to 2009, so `next` must finish at 2010; for 0 scans it stays 2000.
        EXPECT_EQ(next, 2000 + c.scans) << c.scans << " in " << c.columns;
    }
}

// Files whose boundaries fall inside samples and scans, as the logger's rotation may place
// them, read back from their end.
TEST(LiveSampleTail, ReadsWholeScansAcrossFileBoundaries) {
    const int channels = 3;
    const uint64_t samples = 3 * 50 + 2;  // 50 whole scans and two samples of the next
    const std::string stream = orvane::sim::ExpectedStream(channels, samples);
    const std::string folder = orvane::test::MakeTempFolder("tail");
    // A scan is 3 samples of 2 bytes, so 6 bytes. 7 and 61 are odd and split a sample; 8 and 200
    // leave a remainder of 2 and split a scan between samples. The second file, from 7 to 8, holds
    // a single byte.
    const size_t cuts[] = {0, 7, 8, 61, 200, stream.size()};  // 7 bytes: inside a sample
    std::vector<orvane::tools::SampleFile> files;
    // Each pair of neighbouring cuts bounds one file, so six cuts make five files, listed in
    // stream order.
    for (size_t i = 0; i + 1 < std::size(cuts); ++i) {
        orvane::tools::SampleFile file;
        file.path = folder + "/part" + std::to_string(i) + ".bin";
        std::ofstream(file.path, std::ios::binary) << stream.substr(cuts[i], cuts[i + 1] - cuts[i]);
        file.bytes = cuts[i + 1] - cuts[i];
        files.push_back(file);
    }
    struct Case {
        uint64_t maxScans;
        uint64_t firstScan, scans;
    };
    // The two samples of the unfinished scan are not counted, so the last 10 scans are 40 to 49.
    // Asking for more than there are gives all 50 from scan 0, and asking for none gives an empty
    // tail whose first scan is 50.
    const Case cases[] = {{10, 40, 10}, {50, 0, 50}, {1000, 0, 50}, {0, 50, 0}};
    for (const Case& c : cases) {
        live::SampleTail tail = live::ReadSampleTail(files, channels, c.maxScans);
        EXPECT_EQ(tail.firstScan, c.firstScan) << c.maxScans;
        // Has to hold before the loops, which take their bounds and indexes from these counts.
        ASSERT_EQ(tail.scans, c.scans) << c.maxScans;
        ASSERT_EQ(tail.samples.size(), c.scans * channels);
        for (uint64_t s = 0; s < tail.scans; ++s) {
            for (int ch = 0; ch < channels; ++ch) {
                // The expected value comes from the scan's number in the whole stream, so samples
                // that are intact but shifted by a byte, a channel or a scan are caught too.
                EXPECT_EQ(static_cast<uint16_t>(tail.samples[s * channels + ch]),
                          orvane::sim::SampleValue(static_cast<uint32_t>(tail.firstScan + s), ch));
            }
        }
    }

    // A file that holds less than listed (removed meanwhile) gives nothing rather than
    // samples out of place.
    files[2].path += ".gone";
    // files[2] covers bytes 8 to 61, in the middle of what 50 scans need. The later files are
    // whole, yet their scans are not returned either.
    EXPECT_EQ(live::ReadSampleTail(files, channels, 50).scans, 0u);
}

// /status during and after a run: the metadata's fields and the summary's, live.
TEST(LiveStatus, TellsTheStateAndTheSummarysFields) {
    live::RunDescription d;
    d.metadata.address = "10.0.0.7";
    d.metadata.channels = 4;
    d.metadata.rate = 1000;
    d.metadata.startTime = "2026-12-24T00:00:00+00:00";
    d.folder = "/data";
    d.metadataPath = "/data/orvane-run-2026_12_24_00_00_00.json";
    live::RunFiles files;
    // The listed path is absolute, while the JSON is expected to give it relative to the run's
    // folder: "/data/a/..." becomes "a/...".
    files.files.push_back({"/data/a/10_0_0_7_2026_12_24_00_00_00.bin", {}, 4000});
    files.bytes = 4000;

    orvane::tools::RunState s;
    s.phase = orvane::tools::RunPhase::kReceiving;
    s.channels = 4;
    // With 4 channels, 2002 samples are 500 whole scans and 2 left over, and the JSON reports both
    // figures.
    s.samples = 2002;  // 500 scans and 2 samples
    s.elapsedSeconds = 1.5;
    s.sinceFirstSample = 1.25;
    s.rate = 1000;
    // With 500 of 1500 scans in, the 1000 still to come at 1000 a second agree with the expected
    // seconds_left of 1.
    s.targetScans = 1500;
    std::string json = live::RenderStatusJson(d, s, files, nullptr, "");
    for (const char* part :
         {"\"format\":\"orvane-run/1\"", "\"address\":\"10.0.0.7\"", "\"channels\":4",
          "\"samples\":2002", "\"scans\":500", "\"partial_scan_samples\":2", "\"end_time\":null",
          "\"files\":[\"a/10_0_0_7_2026_12_24_00_00_00.bin\"]", "\"stopped\":null",
          "\"received\":2002", "\"bytes\":4000", "\"state\":\"receiving\"", "\"seconds_left\":1",
          "\"current_file\":\"a/10_0_0_7_2026_12_24_00_00_00.bin\""}) {
        EXPECT_NE(json.find(part), std::string::npos) << part << " in " << json;
    }
    // The searches above would find their parts in broken JSON as well, so the text is also parsed
    // as a whole.
    orvane::tools::Json parsed;
    std::string error;
    EXPECT_TRUE(orvane::tools::Json::Parse(json, &parsed, &error)) << error << json;

    // The run is over but there is no summary yet: the end reason comes from the state, the end
    // time from the last argument, and no time left is told.
    s.phase = orvane::tools::RunPhase::kEnded;
    s.endReason = "interrupted";
    json = live::RenderStatusJson(d, s, files, nullptr, "2026-12-24T00:00:02+00:00");
    for (const char* part :
         {"\"state\":\"ended\"", "\"stopped\":\"interrupted\"", "\"end_reason\":\"interrupted\"",
          "\"seconds_left\":null", "\"end_time\":\"2026-12-24T00:00:02+00:00\""}) {
        EXPECT_NE(json.find(part), std::string::npos) << part << " in " << json;
    }
    // Once the run's summary is there, its counts are those of the files (the stop cut the
    // two samples of a begun scan), with its check, and the rate is the run's average.
    orvane::tools::RunMetadata final = d.metadata;
    final.samples = 2000;
    final.scans = 500;
    final.cutSamples = 2;
    // One second later than the end time passed to RenderStatusJson below, so the check can tell
    // which was used: the summary's wins.
    final.endTime = "2026-12-24T00:00:03+00:00";
    final.endReason = "interrupted";
    final.files = {"a/10_0_0_7_2026_12_24_00_00_00.bin"};
    orvane::tools::Json summary = final.ToJson();
    summary.Set("received", 2002);
    // 500 scans in 1.25 seconds give the 400 a second expected below, well apart from the set rate
    // of 1000.
    summary.Set("data_seconds", 1.25);
    orvane::tools::Json checks = orvane::tools::Json::Array();
    checks.Push(orvane::tools::Json("all 2000 samples match"));
    summary.Set("checks", checks);
    // `s` still holds 2002 samples. With the summary present, "samples" becomes 2000 and the
    // partial scan 0, while "received" keeps 2002, the two cut samples included.
    json = live::RenderStatusJson(d, s, files, &summary, "2026-12-24T00:00:02+00:00");
    for (const char* part :
         {"\"samples\":2000", "\"scans\":500", "\"cut_samples\":2", "\"partial_scan_samples\":0",
          "\"received\":2002", "\"end_time\":\"2026-12-24T00:00:03+00:00\"",
          "\"checks\":[\"all 2000 samples match\"]", "\"scans_per_second\":400",
          "\"average_scans_per_second\":400", "\"summary_ready\":true",
          "\"last_file\":\"a/10_0_0_7_2026_12_24_00_00_00.bin\""}) {
        EXPECT_NE(json.find(part), std::string::npos) << part << " in " << json;
    }
    EXPECT_EQ(json.find("current_file"), std::string::npos) << "no current file after the end";
    const std::string metrics = live::RenderMetrics(d, s, files, {1798000000.5, 1797999990.25});
    // RenderMetrics gets no summary, so it still tells the state's 2002. The line breaks on both
    // sides pin a whole line, so a longer number or a comment line cannot match.
    EXPECT_NE(metrics.find("\norvane_samples_total{module=\"10.0.0.7\"} 2002\n"), std::string::npos)
        << metrics;
    EXPECT_NE(metrics.find("\norvane_run_ended{module=\"10.0.0.7\"} 1\n"), std::string::npos)
        << metrics;
}

// The module's count and the loss are shown only once known, never as a guessed 0; the
// writer's figures and the disk's runway are always there (the runway once known).
TEST(LiveStatus, LossAndWriterHealthOnlyAsFarAsKnown) {
    live::RunDescription d;
    d.metadata.address = "10.0.0.7";
    d.metadata.channels = 8;
    live::RunFiles files;
    orvane::tools::RunState s;
    s.phase = orvane::tools::RunPhase::kReceiving;
    s.channels = 8;
    s.samples = 8000;
    s.queuedBytes = 4096;
    s.queueBytes = 1 << 20;
    s.slowestWriteMs = 1500;
    std::string json = live::RenderStatusJson(d, s, files, nullptr, "");
    std::string metrics = live::RenderMetrics(d, s, files, {});
    // In JSON an unknown figure keeps its key with null, so a reader can tell "not known" from a
    // missing field.
    for (const char* part : {"\"module_acquired\":null", "\"samples_lost\":null",
                             "\"write_queue_bytes\":4096", "\"write_queue_size_bytes\":1048576",
                             "\"slowest_write_ms\":1500", "\"disk_runway_seconds\":null"}) {
        EXPECT_NE(json.find(part), std::string::npos) << part << " in " << json;
    }
    // The metrics have no null, so an unknown figure is left out altogether; a 0 would read as a
    // measured absence of loss.
    EXPECT_EQ(metrics.find("orvane_samples_lost_total"), std::string::npos) << metrics;
    EXPECT_EQ(metrics.find("orvane_module_samples_acquired_total"), std::string::npos) << metrics;
    // The brace limits the search to a sample line, so a line describing the metric would not
    // count.
    EXPECT_EQ(metrics.find("\norvane_disk_runway_seconds{"), std::string::npos) << metrics;
    // The state and the JSON hold milliseconds, the metrics seconds: 1500 becomes 1.5.
    EXPECT_NE(metrics.find("\norvane_slowest_write_seconds{module=\"10.0.0.7\"} 1.5\n"),
              std::string::npos)
        << metrics;

    // The figures agree with one another: 9000 samples acquired less the 8000 received leave 1000
    // lost. The count and the loss each have a flag of their own, set along with the value.
    s.moduleCountKnown = true;
    s.moduleAcquired = 9000;
    s.diskFreeBytes = 3.2e6;
    s.runwaySeconds = 200;
    s.phase = orvane::tools::RunPhase::kEnded;
    s.lossMeasured = true;
    s.samplesLost = 1000;
    json = live::RenderStatusJson(d, s, files, nullptr, "2026-12-24T00:00:02+00:00");
    metrics = live::RenderMetrics(d, s, files, {});
    for (const char* part :
         {"\"module_acquired\":9000", "\"samples_lost\":1000", "\"disk_runway_seconds\":200"}) {
        EXPECT_NE(json.find(part), std::string::npos) << part << " in " << json;
    }
    for (const char* part : {"\norvane_samples_lost_total{module=\"10.0.0.7\"} 1000\n",
                             "\norvane_module_samples_acquired_total{module=\"10.0.0.7\"} 9000\n",
                             "\norvane_disk_runway_seconds{module=\"10.0.0.7\"} 200\n"}) {
        EXPECT_NE(metrics.find(part), std::string::npos) << part << " in " << metrics;
    }
}

}  // namespace

namespace {

// A run that ends at once stops its view at once: the stop must not be lost when it comes
// before the server's thread listens, or the run would never end.
TEST(LiveServerStop, StopsRightAfterItStarts) {
    orvane::tools::LiveRun run;
    // Whether the stop comes before the thread listens is a matter of timing, so one pass could
    // miss it. Each of the 50 rounds makes a new server and destroys it at the end, all over the
    // same run.
    for (int i = 0; i < 50; ++i) {
        live::LiveServer server(run);
        live::ServeOptions options;
        options.address.host = orvane::test::LoopbackAddress(1);
        std::string error;
        // Bind comes first and settles the port, which can be asked for before anything is served.
        ASSERT_TRUE(server.Bind(options, &error)) << error;
        EXPECT_GT(server.port(), 0);
        // Serve returns while the server is running, since this same thread goes on to call Stop,
        // with nothing between the two to give the server's thread time to start listening.
        EXPECT_TRUE(server.Serve({}, &error)) << error;
        server.Stop();
    }
}

}  // namespace
