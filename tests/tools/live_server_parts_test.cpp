// The parts of the live view's server that need no socket: the route table, the watch that
// bounds connections, the ring of recent scans, query numbers, the metrics text and the
// window's CSV.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "tools/http/connection_watch.h"
#include "tools/http/http_routes.h"
#include "tools/http/query_numbers.h"
#include "tools/records/channel_scales.h"
#include "tools/records/run_scales.h"
#include "tools/views/metrics_text.h"
#include "tools/views/sample_window.h"
#include "tools/views/trace_render.h"

namespace live = orvane::tools::live;

namespace {

TEST(LiveRoutes, SendEachRequestToItsRouteOrSayWhyNot) {
    live::HttpRoutes routes;
    auto answer = [](const char* name) {
        return [name](const live::HttpRequest&, live::HttpResponse& res) { res.body = name; };
    };
    routes.Add("GET", "/status", answer("status"));
    routes.Add("GET", "/api/runs", answer("list"));
    routes.AddWaiting("POST", "/api/runs", answer("create"));
    routes.AddWaiting("GET", "/api/runs/*", answer("one run"));
    routes.Add("POST", "/api/runs/*/stop", answer("never: * only ends a path"));
    routes.Add("GET", "/api/*", answer("api"));
    // Some of a route's requests wait, the others are answered at once.
    routes.AddWaiting("POST", "/jobs/*", answer("job"), [](const live::HttpRequest& request) {
        return request.path != "/jobs/7/note";
    });
    routes.Add("GET", "/old", answer("replaced"));
    routes.Add("GET", "/old", answer("replacement"));
    struct Case {
        const char* method;
        const char* path;
        int status;
        const char* body;    // the handler's, or the start of the refusal
        bool waits = false;  // answered on a thread of its own
    };
    const Case cases[] = {
        {"GET", "/status", 200, "status"},
        {"HEAD", "/status", 200, "status"},
        {"POST", "/status", 405, "orvane-log live view: this path answers GET only"},
        {"GET", "/status/", 404, "orvane-log live view: no such page"},
        {"GET", "/statusx", 404, "orvane-log"},
        {"GET", "/api/runs", 200, "list"},
        {"POST", "/api/runs", 200, "create", true},
        {"DELETE", "/api/runs", 405, "orvane-log live view: this path answers GET, POST only"},
        {"GET", "/api/runs/7", 200, "one run", true},
        {"HEAD", "/api/runs/7", 200, "one run", true},
        {"GET", "/api/runs/7/stop", 200, "one run", true},
        {"POST", "/api/runs/7", 405, "orvane-log"},
        {"GET", "/api/other", 200, "api"},
        {"GET", "/api/", 404, "orvane-log"},
        {"POST", "/jobs/7/stop", 200, "job", true},
        {"POST", "/jobs/7/note", 200, "job", false},
        {"GET", "/old", 200, "replacement"},
        {"GET", "", 404, "orvane-log"},
    };
    for (const Case& c : cases) {
        live::HttpRequest request;
        request.method = c.method;
        request.path = c.path;
        live::HttpResponse response;
        EXPECT_EQ(routes.Waits(request), c.waits) << c.method << " " << c.path;
        routes.Dispatch(request, response);
        EXPECT_EQ(response.status, c.status) << c.method << " " << c.path;
        EXPECT_EQ(response.body.rfind(c.body, 0), 0u)
            << c.method << " " << c.path << ": " << response.body;
    }
    live::HttpRequest post;
    post.method = "PUT";
    post.path = "/status";
    live::HttpResponse refused;
    routes.Dispatch(post, refused);
    ASSERT_EQ(refused.headers.size(), 1u);
    EXPECT_EQ(refused.headers[0].first, "Allow");
    EXPECT_EQ(refused.headers[0].second, "GET");
}

using Clock = live::ConnectionWatch::Clock;

// The watch ends what is past its bounds, and only that: a request that takes too long as a
// whole (however steadily its bytes come), an answer that takes too long, and the longest
// idle connections when too many are open; never a request the server is still answering.
TEST(LiveConnectionWatch, EndsWhatIsPastItsBounds) {
    live::ConnectionBounds bounds;
    bounds.request = std::chrono::milliseconds(1000);
    bounds.answer = std::chrono::milliseconds(5000);
    bounds.highWater = 6;
    bounds.lowWater = 4;
    bounds.idleGrace = std::chrono::milliseconds(0);
    std::set<intptr_t> shut;
    live::ConnectionWatch watch(bounds, [&](intptr_t key) { shut.insert(key); });
    const Clock::time_point start = Clock::now();
    auto at = [&](int ms) { return start + std::chrono::milliseconds(ms); };

    watch.Opened(1);  // sends its request line, then nothing
    watch.RequestBegun(1);
    watch.Opened(2);  // answered, then sends its answer slowly
    watch.RequestBegun(2);
    watch.Answered(2);
    watch.Opened(3);  // answered and done: a new request's time begins
    watch.RequestBegun(3);
    watch.Answered(3);
    watch.Finished(3);
    watch.Opened(4);  // read whole; the server takes its time over the answer
    watch.RequestBegun(4);
    watch.Handling(4);
    EXPECT_TRUE(watch.Check(at(500)).empty());
    EXPECT_EQ(watch.Check(at(1200)), (std::vector<intptr_t>{1, 3}));
    EXPECT_TRUE(watch.Check(at(1300)).empty()) << "each is shut down once";
    EXPECT_EQ(watch.Check(at(5200)), (std::vector<intptr_t>{2}));
    EXPECT_TRUE(watch.Check(at(60000)).empty()) << "the server's own time has no client bound";
    watch.Answered(4);  // from its answer on, the answer's bound
    EXPECT_TRUE(watch.Check(Clock::now()).empty());
    EXPECT_EQ(watch.Check(Clock::now() + std::chrono::milliseconds(5200)),
              (std::vector<intptr_t>{4}));
    for (intptr_t key : {1, 2, 3, 4}) watch.Closed(key);
    EXPECT_EQ(watch.open(), 0u);

    // Eight connections open: the idle ones go, those in a request or being answered stay.
    for (intptr_t key = 10; key < 18; ++key) watch.Opened(key);
    watch.RequestBegun(10);
    watch.RequestBegun(11);
    watch.Handling(11);
    shut.clear();
    const std::vector<intptr_t> room = watch.Check(Clock::now());
    EXPECT_EQ(room.size(), 4u);
    EXPECT_EQ(shut.count(10), 0u) << "a connection in a request is not idle";
    EXPECT_EQ(shut.count(11), 0u) << "a connection being answered is not idle";
    watch.Closed(12);
    EXPECT_TRUE(watch.Check(Clock::now()).empty()) << "at the low water mark nothing more goes";
}

// A connection beyond the caps makes room by closing the oldest one that waits on its
// client (idle, or still sending its request), of its own address for the cap of one
// address; never one being answered, and never the newcomer itself.
TEST(LiveConnectionWatch, ANewcomerBeyondTheCapsClosesTheOldestIncomplete) {
    struct Opening {
        intptr_t key;
        const char* address;
        const char* state;  // "idle", "request", "handling", "answering"
    };
    struct Case {
        const char* what;
        size_t cap, perAddress;
        std::vector<Opening> open;  // in this order
        std::vector<intptr_t> shut;
    };
    const Case cases[] = {
        {"the total cap, one address",
         4,
         8,
         {{1, "a", "handling"},
          {2, "a", "answering"},
          {3, "a", "idle"},
          {4, "a", "request"},
          {5, "a", "request"},
          {6, "a", "idle"}},
         {3, 4}},
        {"the cap of one address spares the others",
         16,
         2,
         {{1, "10.0.0.2", "idle"},
          {2, "10.0.0.1", "idle"},
          {3, "10.0.0.1", "request"},
          {4, "10.0.0.1", "idle"},
          {5, "10.0.0.2", "idle"}},
         {2}},
        {"loopback, which every local client shares, has only the total cap",
         16,
         2,
         {{1, "127.0.0.1", "idle"}, {2, "127.0.0.1", "request"}, {3, "127.0.0.1", "idle"}},
         {}},
        {"answered ones are never closed",
         2,
         8,
         {{1, "a", "handling"}, {2, "a", "answering"}, {3, "a", "request"}},
         {}},
    };
    for (const Case& c : cases) {
        live::ConnectionBounds bounds;
        bounds.cap = c.cap;
        bounds.perAddress = c.perAddress;
        std::vector<intptr_t> shut;
        live::ConnectionWatch watch(bounds, [&](intptr_t key) { shut.push_back(key); });
        for (const Opening& o : c.open) {
            watch.Opened(o.key, o.address);
            const std::string state = o.state;
            if (state != "idle") watch.RequestBegun(o.key);
            if (state == "handling") watch.Handling(o.key);
            if (state == "answering") watch.Answered(o.key);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // ages apart
        }
        EXPECT_EQ(shut, c.shut) << c.what;
    }

    // Past the high water mark, idle connections go oldest first, but not one just opened,
    // which has had no time for its request yet.
    live::ConnectionBounds bounds;
    bounds.highWater = 3;
    bounds.lowWater = 1;
    bounds.idleGrace = std::chrono::milliseconds(200);
    std::vector<intptr_t> shut;
    live::ConnectionWatch watch(bounds, [&](intptr_t key) { shut.push_back(key); });
    for (intptr_t key = 1; key <= 3; ++key) watch.Opened(key, "a");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    watch.Opened(4, "a");  // as new as it gets
    EXPECT_EQ(watch.Check(Clock::now()), (std::vector<intptr_t>{1, 2, 3}));
    EXPECT_TRUE(watch.Check(Clock::now()).empty()) << "the newcomer stays";
}

// Makes samples whose value tells their place: scan 15 of 3 channels gives 150, 151, 152. Values
// stay distinct for up to 10 channels, and fit 16 bits up to scan 3275.
std::vector<int16_t> Scans(uint64_t first, uint64_t count, int channels) {
    std::vector<int16_t> samples;
    for (uint64_t scan = first; scan < first + count; ++scan) {
        for (int c = 0; c < channels; ++c) samples.push_back(static_cast<int16_t>(scan * 10 + c));
    }
    return samples;
}

TEST(LiveScanRing, HoldsTheLastScansInOrderAcrossTheWrap) {
    live::ScanRing ring(3, 10);
    // Appends 7, 7, 7 and then 4 scans to a ring of 10, so the blocks do not line up with its end
    // and some are split at the wrap. Each block is a temporary that is gone after the statement,
    // so the ring needs its own copy.
    for (uint64_t first = 0; first < 25; first += 7) {
        const uint64_t count = std::min<uint64_t>(7, 25 - first);
        ring.Append(first, Scans(first, count, 3).data(), count);
    }
    // Of 25 scans the last 10 remain, 15 to 24; endScan is one past the last.
    EXPECT_EQ(ring.firstScan(), 15u);
    EXPECT_EQ(ring.endScan(), 25u);
    struct Case {
        uint64_t first, scans;
        bool held;
    };
    // A range is given whole or not at all. Scans 14 and 15 begin before the oldest one held, and
    // 24 and 25 reach past the end, so both give 0 scans although one of the two is there.
    const Case ranges[] = {{15, 10, true}, {20, 3, true},  {24, 1, true},
                           {14, 2, false}, {24, 2, false}, {30, 1, false}};
    for (const Case& c : ranges) {
        const live::SampleTail tail = ring.Range(c.first, c.scans);
        EXPECT_EQ(tail.scans, c.held ? c.scans : 0) << c.first << "+" << c.scans;
        if (c.held) {
            EXPECT_EQ(tail.samples, Scans(c.first, c.scans, 3)) << c.first;
        }
    }
    // Asking for more than is held gives what there is, unlike Range.
    const live::SampleTail last = ring.Last(100);
    EXPECT_EQ(last.firstScan, 15u);
    EXPECT_EQ(last.samples, Scans(15, 10, 3));
    EXPECT_EQ(ring.Last(4).samples, Scans(21, 4, 3));

    // More than it holds at once, and a jump ahead: only the end is kept, numbered as given.
    ring.Append(25, Scans(25, 30, 3).data(), 30);
    EXPECT_EQ(ring.Last(100).samples, Scans(45, 10, 3));
    // After scan 54 comes 100. The older scans are dropped, since the ring numbers its scans from
    // firstScan without gaps, and it then holds just these two.
    ring.Append(100, Scans(100, 2, 3).data(), 2);
    EXPECT_EQ(ring.firstScan(), 100u);
    EXPECT_EQ(ring.Last(100).samples, Scans(100, 2, 3));
}

TEST(LiveQueryNumbers, BadNumbersAreRefusedWithTheReason) {
    struct Case {
        const char* text;  // nullptr: absent
        bool whole;
        // -1 can mark a refusal because the permitted range begins at 0.1.
        double value;  // what it gives; -1 for a refusal
    };
    // The upper limit of 60 itself is accepted and 61 is not. An exponent is fine, so "1e1" is 10,
    // but hexadecimal, a leading space, nan and inf are refused. "2.5" fails just where a whole
    // number is wanted.
    const Case cases[] = {
        {nullptr, false, 5}, {"2.5", false, 2.5}, {"60", false, 60},  {".5", false, 0.5},
        {"abc", false, -1},  {"", false, -1},     {"5x", false, -1},  {"-1", false, -1},
        {"61", false, -1},   {"nan", false, -1},  {"inf", false, -1}, {"1e1", false, 10},
        {" 5", false, -1},   {"0x10", false, -1}, {"2.5", true, -1},  {"7", true, 7},
    };
    for (const Case& c : cases) {
        live::HttpRequest request;
        // A null text leaves the parameter out, which keeps the default, while an empty text is a
        // parameter that is present and refused.
        if (c.text) request.query["seconds"] = c.text;
        // Both the default for an absent parameter and the proof that a refusal leaves the
        // caller's value as it was.
        double value = 5;
        const std::string problem = live::QueryNumber(request, "seconds", 0.1, 60, &value, c.whole);
        if (c.value < 0) {
            EXPECT_NE(problem.find("seconds wants"), std::string::npos) << c.text;
            EXPECT_EQ(value, 5) << c.text;
        } else {
            EXPECT_EQ(problem, "") << (c.text ? c.text : "absent");
            EXPECT_EQ(value, c.value) << (c.text ? c.text : "absent");
        }
    }
}

TEST(LiveQueryChannels, ChannelListsAreCheckedAndOrdered) {
    struct Case {
        const char* text;
        std::vector<int> shown;  // empty: refused
    };
    // Accepted lists come back sorted and without repeats: "2,0" gives 0 and 2, "1,1" gives 1.
    // Empty entries, spaces and leading zeros are refused, and so is 4, since 4 channels are
    // numbered 0 to 3.
    const Case cases[] = {
        {"0,2", {0, 2}}, {"2,0", {0, 2}}, {"1,1", {1}}, {"3", {3}}, {"0,1,2,3", {0, 1, 2, 3}},
        {"4", {}},       {"-1", {}},      {"", {}},     {"0,", {}}, {"a", {}},
        {"0 ,1", {}},    {"007", {}},
    };
    for (const Case& c : cases) {
        live::HttpRequest request;
        request.query["channels"] = c.text;
        // 9 is no channel of this module, so finding it afterwards shows that a refused list wrote
        // nothing.
        std::vector<int> shown = {9};
        const std::string problem = live::QueryChannels(request, "channels", 4, &shown);
        if (c.shown.empty()) {
            EXPECT_NE(problem.find("channels wants channel numbers from 0 to 3"), std::string::npos)
                << c.text;
            EXPECT_EQ(shown, std::vector<int>{9}) << c.text;
        } else {
            EXPECT_EQ(problem, "") << c.text;
            EXPECT_EQ(shown, c.shown) << c.text;
        }
    }
}

TEST(LiveMetricsText, FamiliesHaveHelpAndTypeAndLabelsAreEscaped) {
    // The label holds a quote, a backslash and a line break, the three characters the metrics text
    // format escapes in label values. It is repeated on every sample line, so each of them tests
    // the escaping.
    live::MetricsText text(live::MetricLabels{{"module", "a\"b\\c\nd"}});
    // Large enough that default number formatting would turn to an exponent and lose digits; the
    // text must hold all of them.
    text.Counter("x_total", "Things counted.", 12345678901234.0);
    text.Gauge("y_timestamp_seconds", "When.", 1798000000.25);
    // Writes the help and type lines but no sample, so a reader sees that the value is not known
    // yet instead of a false 0.
    text.AbsentGauge("z_timestamp_seconds", "Not yet.");
    // The facts are in the labels and the value is 1; the labels given here follow the common one.
    text.Info("w_info", "What.", {{"name", "SIM1"}});
    EXPECT_EQ(text.text(),
              "# HELP x_total Things counted.\n# TYPE x_total counter\n"
              "x_total{module=\"a\\\"b\\\\c\\nd\"} 12345678901234\n"
              "# HELP y_timestamp_seconds When.\n# TYPE y_timestamp_seconds gauge\n"
              "y_timestamp_seconds{module=\"a\\\"b\\\\c\\nd\"} 1798000000.25\n"
              "# HELP z_timestamp_seconds Not yet.\n# TYPE z_timestamp_seconds gauge\n"
              "# HELP w_info What.\n# TYPE w_info gauge\n"
              "w_info{module=\"a\\\"b\\\\c\\nd\",name=\"SIM1\"} 1\n");
}

// The window's CSV is dump's, with the run's scan numbers and times, in volts when asked.
TEST(LiveWindowCsv, RowsCarryTheRunsScanNumbers) {
    live::RunDescription d;
    d.metadata.channels = 2;
    d.metadata.rate = 100;
    live::SampleTail window;
    window.firstScan = 250;
    window.scans = 2;
    // Samples lie scan by scan: scan 250 has 0 and 32767, scan 251 has -32768 and 1. At a rate of
    // 100 their times are 2.5 and 2.51 seconds.
    window.samples = {0, 32767, -32768, 1};
    EXPECT_EQ(live::RenderWindowCsv(d, window),
              "scan,time_s,ch0,ch1\n250,2.5,0,32767\n251,2.51,-32768,1\n");
    // A channel list narrows the header and the rows alike, and the column keeps the channel's own
    // number.
    EXPECT_EQ(live::RenderWindowCsv(d, window, {1}),
              "scan,time_s,ch1\n250,2.5,32767\n251,2.51,1\n");
    // From here counts are scaled from low to high: -32768 gives -10 V and 0 gives 0 V.
    d.scale.volts = true;
    d.scale.low = -10;
    d.scale.high = 10;
    const std::string volts = live::RenderWindowCsv(d, window);
    EXPECT_NE(volts.find("\n251,2.51,-10.000000,"), std::string::npos) << volts;
    // One column folds both scans into a single pair for each channel. Channel 0 has 0 and -32768,
    // so its minimum is -10 and its maximum 0.
    const std::string traces = live::RenderTracesJson(d, window, 1);
    EXPECT_NE(traces.find("\"unit\":\"V\""), std::string::npos) << traces;
    EXPECT_NE(traces.find("\"traces\":[{\"min\":[-10],\"max\":[0]}"), std::string::npos) << traces;
}

}  // namespace

namespace {

namespace tools = orvane::tools;

// Two of three channels scaled, as a calibration file gives them.
tools::ChannelScales TwoScales() {
    std::string error;
    tools::Json json;
    EXPECT_TRUE(tools::Json::Parse(
        "[{\"channel\": 0, \"name\": \"bridge\", \"unit\": \"mV\", \"range\": [-10, 10]},"
        " {\"channel\": 1, \"name\": \"load\", \"unit\": \"N\", \"factor\": 0.5, \"offset\": -3,"
        "  \"codes\": \"unsigned\"}]",
        &json, &error))
        << error;
    tools::ChannelScales scales;
    EXPECT_TRUE(tools::ChannelScales::FromJson(json, "calibration file lab.json", &scales, &error))
        << error;
    return scales;
}

// The traces as the page reads them: each channel in its own unit with its name, by the
// scale the run records; a channel without one in codes, and marked as such.
TEST(LiveTraces, EachChannelIsInItsOwnUnitByTheRunsScales) {
    live::RunDescription d;
    d.metadata.channels = 3;
    d.metadata.rate = 100;
    std::string error;
    ASSERT_TRUE(tools::ScaleForLiveView(TwoScales(), "--calibration lab.json", {}, false, 3,
                                        &d.scale, &error))
        << error;
    live::SampleTail window;
    window.firstScan = 7;
    window.scans = 2;
    window.samples = {-32768, -1, 5, 16384, 2, -7};
    tools::Json traces;
    ASSERT_TRUE(tools::Json::Parse(live::RenderTracesJson(d, window, 1), &traces, &error)) << error;
    EXPECT_TRUE(traces["unit"].IsNull()) << traces.Write();
    const auto& shown = traces["scales"].items();
    ASSERT_EQ(shown.size(), 3u) << traces.Write();
    struct Expected {
        const char* name;
        const char* unit;
        bool scaled;
        double low, high, min, max;
    } expected[] = {
        {"bridge", "mV", true, -10, 10 - 20.0 / 65536, -10, 5},
        {"load", "N", true, -3, 65535 * 0.5 - 3, 0.5 * 2 - 3, 0.5 * 65535 - 3},
        {"ch2", "code", false, -32768, 32767, -7, 5},
    };
    for (size_t c = 0; c < 3; ++c) {
        const Expected& e = expected[c];
        EXPECT_EQ(shown[c]["name"].AsString(), e.name);
        EXPECT_EQ(shown[c]["unit"].AsString(), e.unit);
        EXPECT_EQ(shown[c]["scaled"].AsBool(), e.scaled) << c;
        EXPECT_EQ(shown[c]["source"].AsString(), e.scaled ? "calibration file lab.json" : "");
        EXPECT_NEAR(shown[c]["full_low"].AsNumber(), e.low, 1e-6) << c;
        EXPECT_NEAR(shown[c]["full_high"].AsNumber(), e.high, 1e-6) << c;
        EXPECT_NEAR(traces["traces"].items()[c]["min"].items()[0].AsNumber(), e.min, 1e-5) << c;
        EXPECT_NEAR(traces["traces"].items()[c]["max"].items()[0].AsNumber(), e.max, 1e-5) << c;
    }
    // The window's CSV as dump --scaled writes it.
    EXPECT_EQ(live::RenderWindowCsv(d, window),
              "scan,time_s,bridge_mV,load_N,ch2\n7,0.07,-10,32764.5,5\n8,0.08,5,-2,-7\n");
}

// Without a scale the traces are codes, and say so; --volts alone shows volts; --volts
// beside scales that say otherwise is refused, naming both.
TEST(LiveTraces, CodesWithoutAScaleVoltsAsAskedAndNoContradiction) {
    struct Case {
        bool recorded;
        std::vector<float> volts;
        bool unsignedCodes;
        const char* unit;  // of channel 0; "" when refused
        double low0;
    } cases[] = {
        {false, {}, false, "code", -32768}, {false, {}, true, "code", 0},
        {false, {5}, false, "V", -5},       {false, {0, 10}, true, "V", 0},
        {true, {}, false, "mV", -10},       {true, {5}, false, "", 0},
    };
    for (const Case& c : cases) {
        live::RunDescription d;
        d.metadata.channels = 3;
        d.metadata.rate = 100;
        std::string error;
        const bool ok = tools::ScaleForLiveView(c.recorded ? TwoScales() : tools::ChannelScales{},
                                                "--calibration lab.json", c.volts, c.unsignedCodes,
                                                3, &d.scale, &error);
        if (!*c.unit) {
            EXPECT_FALSE(ok);
            EXPECT_NE(error.find("--volts 5 contradicts the scales the run recorded "
                                 "(--calibration lab.json: channel 0 (bridge, mV)"),
                      std::string::npos)
                << error;
            continue;
        }
        ASSERT_TRUE(ok) << error;
        live::SampleTail window;
        tools::Json traces;
        ASSERT_TRUE(tools::Json::Parse(live::RenderTracesJson(d, window, 1), &traces, &error));
        const tools::Json& first = traces["scales"].items()[0];
        EXPECT_EQ(first["unit"].AsString(), c.unit) << traces.Write();
        EXPECT_EQ(first["scaled"].AsBool(), std::string(c.unit) != "code") << traces.Write();
        EXPECT_NEAR(first["full_low"].AsNumber(), c.low0, 1e-6) << traces.Write();
        EXPECT_EQ(traces["scales"].items()[2]["unit"].AsString(), c.recorded ? "code" : c.unit);
    }
}

}  // namespace
