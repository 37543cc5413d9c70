// The live view in a real browser: headless Chromium loads the page during a run, twice a
// second apart; each screenshot shows every channel's trace drawn, and the page's count
// advances between them.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "devtools_page.h"
#include "live_view_support.h"
#include "png_image.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using orvane::test::JsonNumberOf;
using orvane::test::LiveGet;
using orvane::test::LoopbackAddress;
using orvane::test::StartLiveRun;
using orvane::test::WaitFor;

namespace {

// $ORVANE_CHROMIUM, else chromium (Debian's name) or chromium-browser on the PATH.
std::string FindChromium() {
    return orvane::test::FindProgram("ORVANE_CHROMIUM", {"chromium", "chromium-browser"});
}

struct Shot {
    orvane::test::RgbImage image;
    std::string dom;
};

// Loads the page in a fresh headless browser, lets its script run for a while, and keeps
// what it showed and the document it made.
Shot TakeShot(const std::string& chromium, const std::string& url, const std::string& folder,
              const std::string& name, int width, int height) {
    const std::string png = folder + "/" + name + ".png";
    const std::string dom = folder + "/" + name + ".html";
    const std::string profile = orvane::test::MakeTempFolder("chromium-" + name);
    std::string command = "timeout 120 '" + chromium +
                          "' --headless --disable-gpu --disable-quic --no-first-run "
                          "--disable-background-networking --disable-component-update "
                          "--disable-sync --hide-scrollbars --no-proxy-server";
    if (geteuid() == 0) command += " --no-sandbox";  // Chromium refuses root otherwise
    command += " --user-data-dir='" + profile + "' --window-size=" + std::to_string(width) + "," +
               std::to_string(height) + " --virtual-time-budget=2000 --screenshot='" + png +
               "' --dump-dom '" + url + "' > '" + dom + "' 2> '" + folder + "/" + name + ".log'";
    fs::remove(png);
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << command << "\n" << orvane::test::ReadFile(folder + "/" + name + ".log");
    Shot shot;
    std::string error;
    shot.image = orvane::test::ReadPng(png, &error);
    EXPECT_EQ(error, "") << command;
    shot.dom = orvane::test::ReadFile(dom);
    return shot;
}

// The columns of pixels that hold the colour of a trace somewhere: a trace drawn across the
// page's width holds it in most, its label in a few.
int ColumnsWithColor(const orvane::test::RgbImage& image, uint32_t color) {
    int count = 0;
    for (int x = 0; x < image.width; ++x) {
        for (int y = 0; y < image.height; ++y) {
            if (image.Near(x, y, color, 24)) {
                ++count;
                break;
            }
        }
    }
    return count;
}

long long PageCount(const std::string& dom) {
    std::smatch match;
    if (!std::regex_search(dom, match, std::regex("id=\"count\"[^>]*data-samples=\"(\\d+)\"")))
        return -1;
    return std::stoll(match[1]);
}

TEST(LiveBrowser, PageShowsTracesAndACountThatAdvances) {
    const std::string chromium = FindChromium();
    if (chromium.empty()) {
        GTEST_SKIP() << "no chromium found (set ORVANE_CHROMIUM, or scripts/setup.sh test-browser)";
    }
    const std::string folder = orvane::test::MakeTempFolder("browser");
    auto run =
        StartLiveRun({"run", "--embedded-address", LoopbackAddress(0), "--folder", folder + "/data",
                      "--serve", LoopbackAddress(1) + ":0", "--channels", "3", "--rate", "2000"});
    ASSERT_GT(run.url.port, 0);
    ASSERT_TRUE(WaitFor(
        [&] {
            return JsonNumberOf(LiveGet(run.url, "/traces?seconds=1&columns=10").body, "scans") > 0;
        },
        60000))
        << run.tool->Stdout();

    // Kept where a person can look at them after the test.
    const std::string shots = std::string(ORVANE_BINARY_DIR) + "/live-view-test";
    fs::create_directories(shots);
    const std::string url = "http://" + run.url.host + ":" + std::to_string(run.url.port) + "/";
    Shot first = TakeShot(chromium, url, shots, "first", 1000, 700);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Shot second = TakeShot(chromium, url, shots, "second", 1000, 700);
    run.tool->Signal(SIGINT);
    ASSERT_TRUE(run.tool->Wait(60000));

    // The colours of channels 0, 1 and 2, as orvane-log plot draws them: each trace spans
    // nearly the whole width.
    const uint32_t colors[] = {0x1f77b4, 0xff7f0e, 0x2ca02c};
    for (const Shot* shot : {&first, &second}) {
        ASSERT_EQ(shot->image.width, 1000);
        for (uint32_t color : colors) {
            EXPECT_GT(ColumnsWithColor(shot->image, color), 800)
                << std::hex << "colour " << color << " in "
                << (shot == &first ? "first" : "second");
        }
        EXPECT_NE(shot->dom.find(">receiving<"), std::string::npos) << shot->dom;
        // Every figure filled in: elapsed time and rate are numbers with their units.
        EXPECT_TRUE(std::regex_search(shot->dom, std::regex("id=\"elapsed\"[^>]*>[0-9.]+ s<")))
            << shot->dom;
        EXPECT_TRUE(std::regex_search(shot->dom, std::regex("id=\"rate\"[^>]*>[0-9,]+ \\w+/s<")))
            << shot->dom;
    }
    const long long before = PageCount(first.dom), after = PageCount(second.dom);
    EXPECT_GT(before, 0) << first.dom;
    EXPECT_GT(after, before) << second.dom;
}

}  // namespace

namespace {

using orvane::tools::Json;

// A script's value as text, for the messages.
std::string Shown(const Json& value) {
    return value.Write();
}

// What the traces show, one entry per trace: the value ticks, the unit and the name.
constexpr const char* kTraceFacts =
    "values: [...document.querySelectorAll('#traces canvas')].map(c => c.dataset.valueTicks),"
    " units: [...document.querySelectorAll('#traces canvas')].map(c => c.dataset.unit),"
    " names: [...document.querySelectorAll('.trace-name')].map(e => e.textContent),";

// Waits until the page shows traces (and so its download link) and a count above 0.
::testing::AssertionResult ShowsTraces(orvane::test::DevToolsPage& page) {
    const bool shown = WaitFor(
        [&] {
            return page.Evaluate("Number(document.getElementById('count').dataset.samples || 0)")
                           .AsNumber(-1) > 0 &&
                   page.Evaluate("!document.getElementById('download').hidden").AsBool();
        },
        60000);
    if (shown) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Shown(page.Evaluate("document.body.innerText"));
}

// What a lab does with the page during a run, in a real browser: reads the value and time
// axes, pauses (the count stops moving) and downloads the shown window as CSV, hides a
// channel, chooses a window, resumes, and reads the outcome once the run has ended.
TEST(LiveBrowser, PageGivesAxesPauseDownloadAndOutcome) {
    const std::string chromium = FindChromium();
    if (chromium.empty()) {
        GTEST_SKIP() << "no chromium found (set ORVANE_CHROMIUM, or scripts/setup.sh test-browser)";
    }
    const std::string folder = orvane::test::MakeTempFolder("browser-lab");
    auto run =
        StartLiveRun({"run", "--embedded-address", LoopbackAddress(0), "--folder", folder + "/data",
                      "--serve", LoopbackAddress(1) + ":0", "--channels", "3", "--rate", "2000",
                      "--volts", "5", "--seconds", "12", "--serve-linger", "120"});
    ASSERT_GT(run.url.port, 0);
    const std::string url = "http://" + run.url.host + ":" + std::to_string(run.url.port) + "/";
    orvane::test::DevToolsPage page(chromium, url, folder + "/profile", folder + "/chromium.log");
    ASSERT_TRUE(page.ok()) << orvane::test::ReadFile(folder + "/chromium.log");
    auto number = [&](const std::string& expression) {
        return page.Evaluate("Number(" + expression + ")").AsNumber(-1);
    };
    const std::string count = "document.getElementById('count').dataset.samples || 0";
    ASSERT_TRUE(ShowsTraces(page));

    // Value ticks on every trace, in volts, and time ticks in ascending seconds.
    const Json axes = page.Evaluate(std::string("({") + kTraceFacts +
                                    " times: document.getElementById('time-axis').dataset.ticks,"
                                    " end: document.getElementById('time-axis').dataset.end})");
    ASSERT_EQ(axes["values"].items().size(), 3u) << Shown(axes);
    for (size_t c = 0; c < 3; ++c) {
        EXPECT_TRUE(std::regex_match(axes["values"].items()[c].AsString(),
                                     std::regex("-?[0-9.]+( -?[0-9.]+)+")))
            << Shown(axes);
        EXPECT_EQ(axes["units"].items()[c].AsString(), "V");
        EXPECT_EQ(axes["names"].items()[c].AsString(), "ch" + std::to_string(c));
    }
    std::vector<double> times;
    {
        std::istringstream in(axes["times"].AsString());
        for (double t; in >> t;) times.push_back(t);
    }
    EXPECT_GE(times.size(), 3u) << Shown(axes);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end())) << Shown(axes);
    // The axis ends in a tick at the window's end.
    const std::string& ticks = axes["times"].AsString();
    const std::string& end = axes["end"].AsString();
    ASSERT_FALSE(end.empty()) << Shown(axes);
    EXPECT_EQ(ticks.substr(ticks.size() - std::min(ticks.size(), end.size())), end) << Shown(axes);

    // A two-second window: its download holds that window's rows.
    page.Evaluate(
        "(() => { const w = document.getElementById('window'); w.value = '2';"
        " w.dispatchEvent(new Event('change')); })()");
    ASSERT_TRUE(
        WaitFor([&] { return number("document.getElementById('download').dataset.scans") >= 3000; },
                20000));

    // With a channel hidden and the view paused, the count stands still, and the download
    // is the window shown, of the channels shown.
    EXPECT_TRUE(page.Evaluate("(() => { document.getElementById('show-1').click();"
                              " return document.getElementById('trace-1').hidden; })()")
                    .AsBool());
    page.Evaluate("document.getElementById('pause').click()");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double held = number(count);
    const Json shown = page.Evaluate(
        "({href: document.getElementById('download').getAttribute('href'),"
        " scans: Number(document.getElementById('download').dataset.scans),"
        " state: document.getElementById('state').textContent})");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(number(count), held) << "the count moved while paused";
    EXPECT_EQ(shown["state"].AsString(), "paused");
    const Json csv =
        page.Evaluate("fetch(document.getElementById('download').href).then(r => r.text())");
    const std::string& text = csv.AsString();
    std::smatch first;
    ASSERT_TRUE(std::regex_search(shown["href"].AsString(), first,
                                  std::regex("first_scan=([0-9]+)&scans=([0-9]+)")))
        << Shown(shown);
    const long long rows = std::count(text.begin(), text.end(), '\n') - 1;
    EXPECT_EQ(rows, static_cast<long long>(shown["scans"].AsNumber())) << text.substr(0, 200);
    EXPECT_EQ(text.rfind("scan,time_s,ch0_V,ch2_V\n" + first[1].str() + ",", 0), 0u)
        << text.substr(0, 200);
    EXPECT_TRUE(
        std::regex_search(text.substr(0, 200), std::regex("\n[0-9]+,[0-9.]+,-?[0-9]\\.[0-9]{6},")))
        << "values in volts: " << text.substr(0, 200);

    // Resumed, the count moves again.
    page.Evaluate("document.getElementById('pause').click()");
    EXPECT_TRUE(WaitFor([&] { return number(count) > held; }, 20000));

    // Once the run has ended, the outcome is in place.
    ASSERT_TRUE(WaitFor(
        [&] { return page.Evaluate("!document.getElementById('outcome').hidden").AsBool(); },
        60000))
        << Shown(page.Evaluate("document.body.innerText"));
    const std::string outcome =
        page.Evaluate("document.getElementById('outcome').innerText").AsString();
    EXPECT_NE(outcome.find("duration over"), std::string::npos) << outcome;
    EXPECT_NE(outcome.find("match what the module sent"), std::string::npos) << outcome;
    EXPECT_TRUE(std::regex_search(outcome, std::regex("[0-9,]+ scans/s over"))) << outcome;
    EXPECT_EQ(page.Evaluate("document.getElementById('rate-label').textContent").AsString(),
              "Average rate");
    run.tool->Signal(SIGINT);
    ASSERT_TRUE(run.tool->Wait(60000));
}

}  // namespace

namespace {

// A run given a calibration file: each trace in its channel's unit with its channel's name,
// a channel without a scale in codes and saying so, as /traces tells the page.
TEST(LiveBrowser, EachTraceIsInItsChannelsUnitByTheRunsScales) {
    const std::string chromium = FindChromium();
    if (chromium.empty()) {
        GTEST_SKIP() << "no chromium found (set ORVANE_CHROMIUM, or scripts/setup.sh test-browser)";
    }
    const std::string folder = orvane::test::MakeTempFolder("browser-scales");
    const std::string calibration = folder + "/lab.json";
    std::ofstream(calibration)
        << ("{\"format\": \"orvane-calibration/1\", \"channels\": ["
            "{\"channel\": 0, \"name\": \"bridge\", \"unit\": \"mV\", \"range\": [-10, 10]},"
            "{\"channel\": 1, \"name\": \"load\", \"unit\": \"N\", \"factor\": 0.01, \"offset\": "
            "-3.5}]}");
    auto run = StartLiveRun({"run", "--embedded-address", LoopbackAddress(0), "--folder",
                             folder + "/data", "--serve", LoopbackAddress(1) + ":0", "--channels",
                             "3", "--rate", "2000", "--calibration", calibration});
    ASSERT_GT(run.url.port, 0);
    ASSERT_TRUE(WaitFor(
        [&] {
            return JsonNumberOf(LiveGet(run.url, "/traces?seconds=1&columns=10").body, "scans") > 0;
        },
        60000))
        << run.tool->Stdout();
    Json traces;
    std::string error;
    ASSERT_TRUE(Json::Parse(LiveGet(run.url, "/traces?seconds=1&columns=10").body, &traces, &error))
        << error;
    const char* names[] = {"bridge", "load", "ch2"};
    const char* units[] = {"mV", "N", "code"};
    ASSERT_EQ(traces["scales"].items().size(), 3u) << Shown(traces);
    for (size_t c = 0; c < 3; ++c) {
        const Json& scale = traces["scales"].items()[c];
        EXPECT_EQ(scale["name"].AsString(), names[c]) << Shown(traces);
        EXPECT_EQ(scale["unit"].AsString(), units[c]) << Shown(traces);
        EXPECT_EQ(scale["source"].AsString(), c < 2 ? "calibration file lab.json" : "");
        // Every value within what the channel's codes can span.
        for (const char* side : {"min", "max"}) {
            for (const Json& v : traces["traces"].items()[c][side].items()) {
                EXPECT_GE(v.AsNumber(), scale["full_low"].AsNumber()) << Shown(traces);
                EXPECT_LE(v.AsNumber(), scale["full_high"].AsNumber()) << Shown(traces);
            }
        }
    }

    const std::string url = "http://" + run.url.host + ":" + std::to_string(run.url.port) + "/";
    orvane::test::DevToolsPage page(chromium, url, folder + "/profile", folder + "/chromium.log");
    ASSERT_TRUE(page.ok()) << orvane::test::ReadFile(folder + "/chromium.log");
    ASSERT_TRUE(ShowsTraces(page));
    const Json shown = page.Evaluate(
        std::string("({") + kTraceFacts +
        " heads: [...document.querySelectorAll('.trace-unit')].map(e => e.textContent),"
        " toggles: document.getElementById('channel-toggles').innerText,"
        " note: document.getElementById('trace-note').textContent})");
    ASSERT_EQ(shown["units"].items().size(), 3u) << Shown(shown);
    for (size_t c = 0; c < 3; ++c) {
        EXPECT_EQ(shown["units"].items()[c].AsString(), units[c]) << Shown(shown);
        EXPECT_EQ(shown["names"].items()[c].AsString(), names[c]) << Shown(shown);
        EXPECT_FALSE(shown["values"].items()[c].AsString().empty()) << Shown(shown);
    }
    EXPECT_EQ(shown["heads"].items()[0].AsString(),
              "mV \u00b7 scale from calibration file lab.json")
        << Shown(shown);
    EXPECT_EQ(shown["heads"].items()[2].AsString(), "codes (no scale recorded)") << Shown(shown);
    EXPECT_NE(shown["toggles"].AsString().find("bridge"), std::string::npos) << Shown(shown);
    EXPECT_NE(shown["note"].AsString().find("or code where a channel has no scale"),
              std::string::npos)
        << Shown(shown);
    // The window's download as dump --scaled writes it.
    const std::string csv =
        page.Evaluate("fetch(document.getElementById('download').href).then(r => r.text())")
            .AsString();
    EXPECT_EQ(csv.rfind("scan,time_s,bridge_mV,load_N,ch2\n", 0), 0u) << csv.substr(0, 200);
    const std::string shots = std::string(ORVANE_BINARY_DIR) + "/live-view-test";
    fs::create_directories(shots);
    EXPECT_TRUE(page.Screenshot(shots + "/scales.png"));
    run.tool->Signal(SIGINT);
    ASSERT_TRUE(run.tool->Wait(60000));
}

}  // namespace
