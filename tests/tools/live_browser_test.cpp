// The live view in a real browser: headless Chromium loads the page during a run, twice a
// second apart; each screenshot shows every channel's trace drawn, and the page's count
// advances between them.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <thread>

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
