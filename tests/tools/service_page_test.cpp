// The service's page in a real browser: headless Chromium, driven over its DevTools pipe,
// starts a run with the page's form, sets a marker and stops the run with the page's
// buttons, and the service's API shows each step done.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "devtools_page.h"
#include "live_view_support.h"
#include "service_support.h"
#include "sim/sim.h"
#include "sim_modules.h"
#include "support/test_support.h"
#include "tool_process.h"
#include "tools/base/json.h"

using orvane::test::LoopbackAddress;
using orvane::test::MakeTempFolder;
using orvane::test::ToolProcess;
using orvane::test::WaitFor;
namespace tools = orvane::tools;

namespace {

// The value of a script in the page, as text ("" when it failed).
std::string Evaluate(orvane::test::DevToolsPage& page, const std::string& script) {
    return page.Text(script);
}

tools::Json GetRuns(const orvane::test::ServiceUrl& service) {
    return orvane::test::Call(service, "GET", "/api/runs").body;
}

// What the page and the service show, for a failed wait.
std::string Explain(orvane::test::DevToolsPage& page, const orvane::test::ServiceUrl& service,
                    orvane::test::ToolProcess& tool) {
    return "page: connection \"" +
           Evaluate(page, "document.getElementById('connection').textContent") +
           "\", start result \"" +
           Evaluate(page, "document.getElementById('start-result').textContent") +
           "\"\nservice: " + GetRuns(service).Write(2) + "\nservice's errors: " + tool.Stderr();
}

std::string FindChromium() {
    return orvane::test::FindProgram("ORVANE_CHROMIUM", {"chromium", "chromium-browser"});
}

}  // namespace

TEST(ServicePage, StartMarkAndStopFromThePage) {
    const std::string chromium = FindChromium();
    if (chromium.empty()) GTEST_SKIP() << "no chromium (scripts/setup.sh test installs it)";
    auto module = orvane::test::StartSimModule(LoopbackAddress(1));
    ToolProcess service({"serve", LoopbackAddress(0) + ":0", "--folder", MakeTempFolder("page")});
    const orvane::test::ServiceUrl url = orvane::test::WaitForUrl(service, "Serving runs on ");
    ASSERT_GT(url.port, 0);
    const std::string host = url.host;
    const int port = url.port;
    const std::string profile = MakeTempFolder("chromium-profile");
    // The token once, in the address's fragment, as a user opens the page.
    ASSERT_FALSE(url.token.empty());
    orvane::test::DevToolsPage browser(
        chromium, "http://" + host + ":" + std::to_string(port) + "/#token=" + url.token, profile,
        profile + "/chromium.log");
    ASSERT_TRUE(browser.ok()) << orvane::test::ReadFile(profile + "/chromium.log");
    ASSERT_TRUE(WaitFor(
        [&] {
            return Evaluate(browser, "document.getElementById('connection').textContent") ==
                   "connected";
        },
        60000));

    // The form: a run of the module, filled in and started with the page's button.
    ASSERT_TRUE(WaitFor(
        [&] {
            return Evaluate(browser, "document.getElementById('module-rows').dataset.ready") ==
                   "yes";
        },
        30000));
    Evaluate(browser, "document.querySelector('.module-address').value = '" + LoopbackAddress(1) +
                          "'; document.querySelector('.module-name').value = 'bench'; "
                          "document.querySelector('.module-channels').value = '2'; "
                          "document.querySelector('.module-rate').value = '1000'; "
                          "document.getElementById('start').click(); 'clicked'");
    ASSERT_TRUE(WaitFor([&] { return GetRuns(url)["runs"].items().size() == 1; }, 30000))
        << Explain(browser, url, service);
    EXPECT_TRUE(WaitFor(
        [&] {
            return Evaluate(browser, "document.getElementById('start-result').textContent") ==
                   "started run 1";
        },
        30000))
        << Explain(browser, url, service);
    // The table shows the run with its controls; a marker typed and set with Mark.
    ASSERT_TRUE(WaitFor(
        [&] {
            return Evaluate(browser, "String(!!document.querySelector('button.mark'))") == "true";
        },
        30000))
        << Explain(browser, url, service);
    ASSERT_TRUE(WaitFor(
        [&] {
            return GetRuns(url)["runs"].items()[0]["modules"].items()[0]["samples"].AsInteger() > 0;
        },
        30000));
    Evaluate(browser,
             "(() => { const t = document.querySelector('input.marker-text'); "
             "t.value = 'valve open'; t.dispatchEvent(new Event('input')); "
             "document.querySelector('button.mark').click(); return 'marked'; })()");
    ASSERT_TRUE(WaitFor(
        [&] { return GetRuns(url)["runs"].items()[0]["markers"].items().size() == 1; }, 30000));
    const tools::Json marker = GetRuns(url)["runs"].items()[0]["markers"].items()[0];
    EXPECT_EQ(marker["text"].AsString(), "valve open");
    EXPECT_GT(marker["positions"]["bench"].AsInteger(), 0);
    EXPECT_TRUE(WaitFor(
        [&] {
            return Evaluate(browser, "document.querySelector('td.markers').textContent") ==
                   "valve open";
        },
        30000));

    // Stop: the run ends, and the page says how.
    Evaluate(browser, "document.querySelector('button.stop').click(); 'stopped'");
    ASSERT_TRUE(WaitFor(
        [&] { return GetRuns(url)["runs"].items()[0]["state"].AsString() == "ended"; }, 60000));
    EXPECT_TRUE(WaitFor(
        [&] {
            return Evaluate(browser, "document.querySelector('td.state-ended') ? 'yes' : 'no'") ==
                   "yes";
        },
        30000));
    service.Signal(SIGTERM);
    EXPECT_TRUE(service.Wait());
    EXPECT_EQ(service.exitCode(), 0);
}

// Opened without its token, the page asks for it; given once, it is kept by the tab and
// sent with each request, never as a cookie, and the address bar no longer shows it.
TEST(ServicePage, AsksForTheTokenAndKeepsItOutOfCookies) {
    const std::string chromium = FindChromium();
    if (chromium.empty()) GTEST_SKIP() << "no chromium (scripts/setup.sh test installs it)";
    ToolProcess service({"serve", LoopbackAddress(0) + ":0", "--folder", MakeTempFolder("page")});
    const orvane::test::ServiceUrl url = orvane::test::WaitForUrl(service, "Serving runs on ");
    ASSERT_GT(url.port, 0);
    ASSERT_FALSE(url.token.empty());
    const std::string profile = MakeTempFolder("chromium-profile");
    const std::string page = "http://" + url.host + ":" + std::to_string(url.port) + "/";
    orvane::test::DevToolsPage browser(chromium, page, profile, profile + "/chromium.log");
    ASSERT_TRUE(browser.ok()) << orvane::test::ReadFile(profile + "/chromium.log");
    const auto connection = [&] {
        return Evaluate(browser, "document.getElementById('connection').textContent");
    };
    ASSERT_TRUE(WaitFor([&] { return connection() == "the service asks for its token"; }, 60000))
        << connection();
    EXPECT_EQ(Evaluate(browser, "String(document.getElementById('token-section').hidden)"),
              "false");
    Evaluate(browser, "document.getElementById('token').value = '" + url.token +
                          "'; document.getElementById('token-use').click(); 'given'");
    EXPECT_TRUE(WaitFor([&] { return connection() == "connected"; }, 30000)) << connection();
    EXPECT_EQ(Evaluate(browser, "String(document.getElementById('token-section').hidden)"), "true");
    EXPECT_EQ(Evaluate(browser, "document.cookie"), "");

    // The page opened afresh with the token in its fragment: taken, and gone from the address.
    Evaluate(browser, "window.oldPage = true; sessionStorage.clear(); location.href = '" + page +
                          "#token=" + url.token + "'; location.reload(); 'reloaded'");
    EXPECT_TRUE(WaitFor(
        [&] {
            return Evaluate(browser, "String(window.oldPage === undefined)") == "true" &&
                   connection() == "connected" && Evaluate(browser, "location.hash") == "";
        },
        30000))
        << connection() << " at " << Evaluate(browser, "location.href");
    EXPECT_EQ(Evaluate(browser, "document.cookie"), "");
    service.Signal(SIGTERM);
    EXPECT_TRUE(service.Wait());
    EXPECT_EQ(service.exitCode(), 0);
}

// A marker typed during a one-module run shows on the live view's traces, at its scan.
TEST(ServicePage, TypedMarkerShowsOnTheLiveTraces) {
    const std::string chromium = FindChromium();
    if (chromium.empty()) GTEST_SKIP() << "no chromium (scripts/setup.sh test installs it)";
    const std::string folder = MakeTempFolder("marked");
    // The run lingers after its end, so that the marker stays in view however slow this is;
    // the shell says the tool's process id, for the signal that ends the lingering.
    const std::string command = "(sleep 2; echo 'lid closed') | '" + orvane::test::ToolPath() +
                                "' run --embedded-address " + LoopbackAddress(0) + " --serve " +
                                LoopbackAddress(0) +
                                ":0 --serve-linger 120 --channels 2 "
                                "--rate 1000 --seconds 4 --folder '" +
                                folder + "' & echo \"tool $!\" >&2; wait";
    ToolProcess shell({"-c", command}, false, 0, "/bin/sh");
    std::string pid = "tool [0-9]+";
    const orvane::test::ServiceUrl view =
        orvane::test::WaitForUrl(shell, "Live view: ", &pid, true);
    ASSERT_GT(view.port, 0);
    const pid_t tool = static_cast<pid_t>(std::stol(pid.substr(5)));
    const std::string profile = MakeTempFolder("chromium-marked");
    orvane::test::DevToolsPage browser(
        chromium, "http://" + view.host + ":" + std::to_string(view.port) + "/", profile,
        profile + "/chromium.log");
    ASSERT_TRUE(browser.ok()) << orvane::test::ReadFile(profile + "/chromium.log");
    ASSERT_TRUE(WaitFor(
        [&] { return Evaluate(browser, "String(!!document.getElementById('window'))") == "true"; },
        60000));
    Evaluate(browser,
             "(() => { const w = document.getElementById('window'); w.value = '60'; "
             "w.dispatchEvent(new Event('change')); return 'set'; })()");
    EXPECT_TRUE(WaitFor(
        [&] {
            return Evaluate(browser,
                            "(() => { const c = document.querySelector('#traces canvas'); "
                            "return c && c.dataset.markers ? c.dataset.markers : ''; })()") ==
                   "lid closed";
        },
        60000))
        << shell.Stdout();
    // Once the run is over, the signal ends the lingering (a background job of a shell
    // ignores SIGINT, not SIGTERM).
    ASSERT_TRUE(
        WaitFor([&] { return shell.Stdout().find("Samples: ") != std::string::npos; }, 60000));
    kill(tool, SIGTERM);
    ASSERT_TRUE(shell.Wait());
    EXPECT_NE(shell.Stderr().find("Marker: \"lid closed\""), std::string::npos) << shell.Stderr();
}
