// The service's page as a lab uses it, in headless Chromium at 1000 and 1400 px: the form
// comes filled in with the service's own simulated modules, starts a run from its rows, and
// the runs' table keeps every control on the screen beside a failed run's long errors,
// with each module's traces drawn at their own size. The test reads the element boxes in
// the page and saves a screenshot of each width beside the run's files (or in the folder
// that ORVANE_SCREENSHOTS names).
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <string>

#include "devtools_page.h"
#include "live_view_support.h"
#include "png_image.h"
#include "service_support.h"
#include "support/test_support.h"
#include "tool_process.h"
#include "tools/base/json.h"

using orvane::test::LoopbackAddress;
using orvane::test::MakeTempFolder;
using orvane::test::ToolProcess;
using orvane::test::WaitFor;
namespace tools = orvane::tools;

namespace {

// Every element that must be seen, with its box where it lies (even partly) outside the
// window; "" when all lie inside and the page is no wider than the window.
const char* const kOffScreen = R"((() => {
  const width = document.documentElement.clientWidth;
  const out = [];
  if (document.documentElement.scrollWidth > width)
    out.push('the page is ' + document.documentElement.scrollWidth + ' px wide');
  for (const selector of ['button.mark', 'button.split', 'button.stop', 'input.marker-text',
                          'td.markers', 'td.controls', '.module-error', 'img.trace', '#start',
                          '#add-module', '.module-address', '#runs th']) {
    for (const e of document.querySelectorAll(selector)) {
      const box = e.getBoundingClientRect();
      if (box.left < 0 || box.right > width + 0.5)
        out.push(selector + ' from ' + box.left + ' to ' + box.right);
    }
  }
  return out.join('; ');
})())";

// The traces are drawn at their own pixels (so that their 12 px text stays 12 px): how many
// pictures have loaded, and which are shown scaled.
const char* const kTraces = R"((() => {
  const out = [];
  let loaded = 0;
  for (const img of document.querySelectorAll('img.trace')) {
    if (!img.complete || img.naturalWidth === 0) continue;
    ++loaded;
    const box = img.getBoundingClientRect();
    if (Math.abs(box.width - img.naturalWidth) > 2.5)
      out.push(img.dataset.module + ' drawn ' + img.naturalWidth + ' shown ' + box.width);
  }
  return loaded + (out.length ? ': ' + out.join('; ') : '');
})())";

}  // namespace

TEST(ServicePageLayout, AFormOfModulesAndEveryControlOnTheScreenAtTwoWidths) {
    const std::string chromium =
        orvane::test::FindProgram("ORVANE_CHROMIUM", {"chromium", "chromium-browser"});
    if (chromium.empty()) GTEST_SKIP() << "no chromium (scripts/setup.sh test installs it)";
    const std::string folder = MakeTempFolder("page-layout");
    // The service's own simulated module lies elsewhere than 127.0.0.1.
    ToolProcess service({"serve", LoopbackAddress(0) + ":0", "--folder", folder, "--modules", "1",
                         "--embedded-address", LoopbackAddress(2)});
    const orvane::test::ServiceUrl url = orvane::test::WaitForUrl(service, "Serving runs on ");
    ASSERT_GT(url.port, 0);
    // The token once, in the address's fragment, as a user opens the page.
    ASSERT_FALSE(url.token.empty());
    const std::string page =
        "http://" + url.host + ":" + std::to_string(url.port) + "/#token=" + url.token;

    // A run whose modules cannot be reached, each with a long name: long error texts.
    std::string failing = "{\"connect_timeout\": 2, \"modules\": [";
    for (int i = 0; i < 3; ++i) {
        failing += std::string(i ? ", " : "") + "{\"address\": \"" + LoopbackAddress(3 + i) +
                   "\", \"name\": \"an-absent-module-with-a-long-name-on-the-far-bench-" +
                   std::to_string(i) + "\"}";
    }
    failing += "]}";
    const orvane::test::Reply failed = orvane::test::Call(url, "POST", "/api/runs", failing);
    ASSERT_EQ(failed.status, 502) << failed.text;

    bool started = false;
    for (const int width : {1000, 1400}) {
        SCOPED_TRACE("at " + std::to_string(width) + " px");
        const std::string profile = MakeTempFolder("chromium-" + std::to_string(width));
        orvane::test::DevToolsPage browser(chromium, page, profile, profile + "/chromium.log",
                                           width, 1300);
        ASSERT_TRUE(browser.ok()) << orvane::test::ReadFile(profile + "/chromium.log");
        ASSERT_TRUE(WaitFor(
            [&] {
                return browser.Text("document.getElementById('module-rows').dataset.ready") ==
                       "yes";
            },
            60000));
        // One row, for the service's module, with the settings at their defaults.
        EXPECT_EQ(browser.Text("String(document.querySelectorAll('tr.module-row').length)"), "1");
        EXPECT_EQ(browser.Text("document.querySelector('.module-address').value"),
                  LoopbackAddress(2));
        EXPECT_EQ(browser.Text("document.querySelector('.module-channels').value"), "8");
        EXPECT_EQ(browser.Text("document.querySelector('.module-rate').value"), "1000");
        EXPECT_EQ(browser.Text("document.getElementById('run-file-minutes').value"), "60");

        if (!started) {
            // A row added and removed again; then the run of the service's module, of two
            // channels, from the form.
            browser.Text(
                "document.getElementById('add-module').click();"
                "document.querySelectorAll('button.remove-module')[1].click();"
                "document.querySelector('.module-channels').value = '2';"
                "document.getElementById('start').click(); 'started'");
            ASSERT_TRUE(WaitFor(
                [&] {
                    return browser.Text("document.getElementById('start-result').textContent") ==
                           "started run 2";
                },
                30000))
                << browser.Text("document.getElementById('start-result').textContent");
            const tools::Json run = orvane::test::Call(url, "GET", "/api/runs/2").body;
            ASSERT_EQ(run["modules"].items().size(), 1u) << run.Write(2);
            EXPECT_EQ(run["modules"].items()[0]["address"].AsString(), LoopbackAddress(2));
            EXPECT_EQ(run["modules"].items()[0]["channels"].AsInteger(), 2);
            started = true;
            // Some seconds of samples in the files, for the traces to show.
            ASSERT_TRUE(WaitFor(
                [&] {
                    const tools::Json now = orvane::test::Call(url, "GET", "/api/runs/2").body;
                    return now["modules"].items()[0]["samples"].AsInteger() >= 6000;
                },
                60000));
        }
        // The running run's traces, and the failed run's errors, shown.
        ASSERT_TRUE(WaitFor([&] { return browser.Text(kTraces).rfind('1', 0) == 0; }, 60000))
            << browser.Text(kTraces);
        EXPECT_EQ(browser.Text(kTraces), "1");
        EXPECT_EQ(browser.Text("String(document.querySelectorAll('.module-error').length)"), "3");
        EXPECT_EQ(browser.Text(kOffScreen), "");
        // Beside the run's files, or where ORVANE_SCREENSHOTS names, to be looked at.
        const char* keep = std::getenv("ORVANE_SCREENSHOTS");
        const std::string shot = (keep != nullptr && *keep != '\0' ? std::string(keep) : folder) +
                                 "/service-page-" + std::to_string(width) + ".png";
        ASSERT_TRUE(browser.Screenshot(shot));
        std::string error;
        const orvane::test::RgbImage image = orvane::test::ReadPng(shot, &error);
        EXPECT_EQ(image.width, width) << error;
        std::printf("screenshot: %s\n", shot.c_str());
    }

    // The page's New file button: the module's next file begins on the service's word.
    orvane::test::DevToolsPage browser(chromium, page, MakeTempFolder("chromium-split"),
                                       MakeTempFolder("chromium-split-log") + "/log", 1000, 900);
    ASSERT_TRUE(browser.ok());
    ASSERT_TRUE(WaitFor(
        [&] { return browser.Text("String(!!document.querySelector('button.split'))") == "true"; },
        30000));
    const auto files = [&] {
        return orvane::test::Call(url, "GET", "/api/runs/2")
            .body["modules"]
            .items()[0]["files"]
            .items()
            .size();
    };
    const size_t before = files();
    browser.Text("document.querySelector('button.split').click(); 'split'");
    EXPECT_TRUE(WaitFor([&] { return files() > before; }, 30000));
    service.Signal(SIGTERM);
    EXPECT_TRUE(service.Wait());
    EXPECT_EQ(service.exitCode(), 0);
}
