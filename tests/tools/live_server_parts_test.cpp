// The parts of the live view's server that need no socket: the route table and the watch
// that bounds connections.
#include <gtest/gtest.h>

#include <set>

#include "tools/live/connection_watch.h"
#include "tools/live/http_routes.h"

namespace live = orvane::tools::live;

namespace {

TEST(LiveRoutes, SendEachRequestToItsRouteOrSayWhyNot) {
    live::HttpRoutes routes;
    auto answer = [](const char* name) {
        return [name](const live::HttpRequest&, live::HttpResponse& res) { res.body = name; };
    };
    routes.Add("GET", "/status", answer("status"));
    routes.Add("GET", "/api/runs", answer("list"));
    routes.Add("POST", "/api/runs", answer("create"));
    routes.Add("GET", "/api/runs/*", answer("one run"));
    routes.Add("POST", "/api/runs/*/stop", answer("never: * only ends a path"));
    routes.Add("GET", "/api/*", answer("api"));
    routes.Add("GET", "/old", answer("replaced"));
    routes.Add("GET", "/old", answer("replacement"));
    struct Case {
        const char* method;
        const char* path;
        int status;
        const char* body;  // the handler's, or the start of the refusal
    };
    const Case cases[] = {
        {"GET", "/status", 200, "status"},
        {"HEAD", "/status", 200, "status"},
        {"POST", "/status", 405, "orvane-log live view: this path answers GET only"},
        {"GET", "/status/", 404, "orvane-log live view: no such page"},
        {"GET", "/statusx", 404, "orvane-log"},
        {"GET", "/api/runs", 200, "list"},
        {"POST", "/api/runs", 200, "create"},
        {"DELETE", "/api/runs", 405, "orvane-log live view: this path answers GET, POST only"},
        {"GET", "/api/runs/7", 200, "one run"},
        {"GET", "/api/runs/7/stop", 200, "one run"},
        {"POST", "/api/runs/7", 405, "orvane-log"},
        {"GET", "/api/other", 200, "api"},
        {"GET", "/api/", 404, "orvane-log"},
        {"GET", "/old", 200, "replacement"},
        {"GET", "", 404, "orvane-log"},
    };
    for (const Case& c : cases) {
        live::HttpRequest request;
        request.method = c.method;
        request.path = c.path;
        live::HttpResponse response;
        routes.Dispatch(request, response);
        EXPECT_EQ(response.status, c.status) << c.method << " " << c.path;
        EXPECT_EQ(response.body.rfind(c.body, 0), 0u) << c.method << " " << c.path << ": "
                                                      << response.body;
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
// idle connections when too many are open.
TEST(LiveConnectionWatch, EndsWhatIsPastItsBounds) {
    live::ConnectionBounds bounds;
    bounds.request = std::chrono::milliseconds(1000);
    bounds.answer = std::chrono::milliseconds(5000);
    bounds.highWater = 6;
    bounds.lowWater = 4;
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
    EXPECT_TRUE(watch.Check(at(500)).empty());
    EXPECT_EQ(watch.Check(at(1200)), (std::vector<intptr_t>{1, 3}));
    EXPECT_TRUE(watch.Check(at(1300)).empty()) << "each is shut down once";
    EXPECT_EQ(watch.Check(at(5200)), (std::vector<intptr_t>{2}));
    for (intptr_t key : {1, 2, 3}) watch.Closed(key);
    EXPECT_EQ(watch.open(), 0u);

    // Eight connections open: the idle ones go, the one in a request stays.
    for (intptr_t key = 10; key < 18; ++key) watch.Opened(key);
    watch.RequestBegun(10);
    shut.clear();
    const std::vector<intptr_t> room = watch.Check(Clock::now());
    EXPECT_EQ(room.size(), 4u);
    EXPECT_EQ(shut.count(10), 0u) << "a connection in a request is not idle";
    watch.Closed(12);
    EXPECT_TRUE(watch.Check(Clock::now()).empty()) << "at the low water mark nothing more goes";
}

}  // namespace
