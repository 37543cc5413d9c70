// The tool's HTTP servers against crowds from the very address every local client shares:
// one source, 127.0.0.1, holds idle and trickling connections up to a server's whole cap
// (opening again each one the server closes), and a normal request from that same address
// is still answered, on the service and on a run's live view (within a second on a plain
// build; the test prints each time).
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>

#include "live_crowd_clients.h"
#include "live_view_support.h"
#include "service_support.h"
#include "support/test_support.h"
#include "tool_process.h"
#include "tools/http/http_server.h"

using orvane::test::Crowd;
using orvane::test::LoopbackAddress;
using orvane::test::MakeTempFolder;
using orvane::test::ToolProcess;
using orvane::test::WaitFor;

namespace {

// Where every local client comes from, browsers and the crowd alike.
const char* const kLocal = "127.0.0.1";

struct CrowdCase {
    const char* what;
    int idle, trickling;  // parts of the server's cap, in 1/4s
};

// From nothing but idle connections to nothing but slow requests, each filling the cap.
const CrowdCase kCrowds[] = {
    {"idle connections", 4, 0},
    {"trickling requests", 0, 4},
    {"idle and trickling, half each", 2, 2},
    {"mostly trickling", 1, 3},
};

// Holds each crowd against the server at `host`:`port` and asks `target` (with `headers`)
// beside it from the same address, five times a crowd.
void ExpectAnsweredBesideCrowds(const std::string& host, int port, const std::string& target,
                                const std::string& headers) {
    const int cap = static_cast<int>(orvane::tools::live::HttpLimits().connections);
    ASSERT_TRUE(orvane::test::EnoughDescriptors(static_cast<unsigned long>(cap) + 256))
        << "fewer file descriptors allowed than a crowd needs";
    for (const CrowdCase& c : kCrowds) {
        Crowd crowd(kLocal, host, port, cap * c.idle / 4, cap * c.trickling / 4);
        // The crowd makes again what a busy server did not take at once.
        EXPECT_TRUE(WaitFor([&] { return crowd.open() == static_cast<size_t>(cap); }, 30000))
            << c.what << ": " << crowd.open() << " open";
        for (int i = 0; i < 5; ++i) {
            // Answered, where a server that a crowd shuts out refuses or never answers; the
            // bound leaves room for a slow build (a sanitizer's), the time is printed.
            const orvane::test::TimedAnswer answer =
                orvane::test::TimedGet(kLocal, host, port, target, headers, 5000);
            std::printf("%s, request %d: %.1f ms\n", c.what, i, answer.ms);
            EXPECT_EQ(answer.status, 200) << c.what << ", request " << i << " (" << answer.ms
                                          << " ms): " << answer.text.substr(0, 200);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    }
}

}  // namespace

TEST(ServiceCrowd, OneAddressCannotCrowdOutTheService) {
    ToolProcess service({"serve", LoopbackAddress(0) + ":0", "--folder", MakeTempFolder("crowd")});
    const orvane::test::ServiceUrl url = orvane::test::WaitForUrl(service, "Serving runs on ");
    ASSERT_GT(url.port, 0);
    const std::string auth = url.token.empty() ? "" : "Authorization: Bearer " + url.token + "\r\n";
    ExpectAnsweredBesideCrowds(url.host, url.port, "/api/runs", auth);
    service.Signal(SIGTERM);
    EXPECT_TRUE(service.Wait());
    EXPECT_EQ(service.exitCode(), 0) << service.Stderr();
}

TEST(ServiceCrowd, OneAddressCannotCrowdOutALiveView) {
    auto run = orvane::test::StartLiveRun(
        {"run", "--embedded-address", LoopbackAddress(0), "--folder", MakeTempFolder("crowd-live"),
         "--channels", "2", "--rate", "1000", "--serve", LoopbackAddress(1) + ":0"});
    ASSERT_GT(run.url.port, 0);
    const std::string auth =
        run.url.token.empty() ? "" : "Authorization: Bearer " + run.url.token + "\r\n";
    ExpectAnsweredBesideCrowds(run.url.host, run.url.port, "/status", auth);
    run.tool->Signal(SIGINT);
    EXPECT_TRUE(run.tool->Wait(60000));
}
