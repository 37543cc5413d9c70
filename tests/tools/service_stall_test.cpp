// orvane-log serve against modules that hold it up: ones that accept and never
// answer, and ports whose connects never complete. Each start waits on its own
// modules only: starts on different modules run at once, each is bounded by its
// own connect time-out, and the list, the metrics and a marker on a running run
// answer while starts wait.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "service_support.h"
#include "silent_module.h"
#include "sim/sim.h"
#include "sim_modules.h"
#include "support/listener.h"
#include "support/test_support.h"
#include "tool_process.h"
#include "tools/base/json.h"

using orvane::test::Call;
using orvane::test::LoopbackAddress;
using orvane::test::MakeTempFolder;
using orvane::test::Reply;
using orvane::test::ToolProcess;
using orvane::test::WaitFor;
namespace tools = orvane::tools;

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct StallService {
    std::string folder = MakeTempFolder("stall");
    std::unique_ptr<ToolProcess> tool;
    orvane::test::ServiceUrl url;

    // The modules listen on ports of their own, which the service is allowed to reach:
    // "ADDRESS:PORT" each.
    explicit StallService(const std::vector<std::string>& allowed) {
        std::vector<std::string> args = {"serve", LoopbackAddress(0) + ":0", "--folder", folder};
        for (const std::string& where : allowed) {
            args.emplace_back("--allow-module");
            args.push_back(where);
        }
        tool = std::make_unique<ToolProcess>(args);
        url = orvane::test::WaitForUrl(*tool, "Serving runs on ");
    }
};

// Where a module's two ports are, for the service's allow list.
void AllowModule(const orvane::sim::Module& module, std::vector<std::string>* allowed) {
    allowed->push_back(module.options().address + ":" +
                       std::to_string(module.options().commandPort));
    allowed->push_back(module.options().address + ":" + std::to_string(module.options().dataPort));
}

// A run of one module at `address` on these ports, with its own connect
// time-out.
std::string ModuleBody(const std::string& address, int commandPort, int dataPort,
                       double connectTimeout = 5.0) {
    return "{\"channels\": 2, \"rate\": 1000, \"modules\": [{\"address\": \"" + address +
           "\", \"name\": \"m" + std::to_string(commandPort) +
           "\", \"command_port\": " + std::to_string(commandPort) +
           ", \"data_port\": " + std::to_string(dataPort) +
           ", \"connect_timeout\": " + std::to_string(connectTimeout) + "}]}";
}

std::string SilentBody(const orvane::sim::Module& module) {
    return ModuleBody(module.options().address, module.options().commandPort,
                      module.options().dataPort);
}

// Requests sent at once, each from a thread of its own, with the time of each
// answer.
struct Posts {
    std::vector<std::thread> threads;
    std::vector<Reply> replies;
    std::vector<double> seconds;
    std::atomic<int> answered{0};

    Posts(const orvane::test::ServiceUrl& url, const std::vector<std::string>& bodies)
        : replies(bodies.size()), seconds(bodies.size()) {
        const Clock::time_point start = Clock::now();
        for (size_t i = 0; i < bodies.size(); ++i) {
            threads.emplace_back([this, &url, bodies, i, start] {
                replies[i] = Call(url, "POST", "/api/runs", bodies[i]);
                seconds[i] = SecondsSince(start);
                ++answered;
            });
        }
    }
    ~Posts() { Join(); }
    void Join() {
        for (std::thread& thread : threads) {
            if (thread.joinable()) thread.join();
        }
    }
};

// The longest that `call` took over `rounds` calls, each of which must answer
// `status`.
double SlowestOf(int rounds, int status, const std::function<Reply()>& call) {
    double slowest = 0.0;
    for (int i = 0; i < rounds; ++i) {
        const Clock::time_point start = Clock::now();
        const Reply reply = call();
        slowest = std::max(slowest, SecondsSince(start));
        EXPECT_EQ(reply.status, status) << reply.text;
    }
    return slowest;
}

}  // namespace

TEST(ServiceStall, StartsOnDifferentSilentModulesRunAtOnce) {
    std::vector<std::unique_ptr<orvane::sim::Module>> silent;
    std::vector<std::string> allowed;
    for (int i = 0; i < 5; ++i) {
        silent.push_back(orvane::test::StartSilentModule(LoopbackAddress(1)));
        ASSERT_TRUE(silent.back());
        AllowModule(*silent.back(), &allowed);
    }
    StallService service(allowed);
    ASSERT_GT(service.url.port, 0);

    const Clock::time_point alone = Clock::now();
    const Reply one = Call(service.url, "POST", "/api/runs", SilentBody(*silent[0]));
    const double oneStart = SecondsSince(alone);
    EXPECT_EQ(one.status, 502) << one.text;

    std::vector<std::string> bodies;
    for (int i = 1; i < 5; ++i) bodies.push_back(SilentBody(*silent[i]));
    Posts together(service.url, bodies);
    together.Join();
    double longest = 0.0;
    for (size_t i = 0; i < bodies.size(); ++i) {
        EXPECT_EQ(together.replies[i].status, 502) << together.replies[i].text;
        longest = std::max(longest, together.seconds[i]);
    }
    // One after the other they would take four times one start.
    EXPECT_LT(longest, 2.5 * oneStart) << "one start " << oneStart << " s, four " << longest;
}

TEST(ServiceStall, ListMetricsAndMarkersAnswerWhileStartsWaitOnSilentModules) {
    auto module = orvane::test::StartSimModule(LoopbackAddress(2));
    ASSERT_TRUE(module);
    std::vector<std::unique_ptr<orvane::sim::Module>> silent;
    std::vector<std::string> allowed;
    AllowModule(*module, &allowed);
    // As many as the server answers while they wait: a marker must not be one of them.
    for (int i = 0; i < 16; ++i) {
        silent.push_back(orvane::test::StartSilentModule(LoopbackAddress(1)));
        ASSERT_TRUE(silent.back());
        AllowModule(*silent.back(), &allowed);
    }
    StallService service(allowed);
    ASSERT_GT(service.url.port, 0);
    const Reply running = Call(
        service.url, "POST", "/api/runs",
        ModuleBody(LoopbackAddress(2), module->options().commandPort, module->options().dataPort));
    ASSERT_EQ(running.status, 201) << running.text;
    const std::string id = running.body["id"].AsString();

    std::vector<std::string> bodies;
    for (const auto& quiet : silent) bodies.push_back(SilentBody(*quiet));
    Posts starts(service.url, bodies);
    // Every start has its run and waits on its module.
    ASSERT_TRUE(WaitFor(
        [&] { return Call(service.url, "GET", "/api/runs").body["runs"].items().size() == 17; },
        30000));
    ASSERT_EQ(starts.answered.load(), 0) << "the silent starts ended before the reads were tried";

    // Each would wait for the starts' connects and commands behind one lock:
    // seconds.
    const int rounds = 10;
    EXPECT_LT(SlowestOf(rounds, 200, [&] { return Call(service.url, "GET", "/api/runs"); }), 2.0);
    EXPECT_LT(SlowestOf(rounds, 200, [&] { return Call(service.url, "GET", "/metrics"); }), 2.0);
    EXPECT_LT(SlowestOf(rounds, 201,
                        [&] {
                            return Call(service.url, "POST", "/api/runs/" + id + "/markers",
                                        "{\"text\": \"while starting\"}");
                        }),
              2.0);
    EXPECT_LT(starts.answered.load(), 16) << "the reads were not made while the starts waited";
    starts.Join();
    for (const Reply& reply : starts.replies) EXPECT_EQ(reply.status, 502) << reply.text;
    EXPECT_EQ(Call(service.url, "POST", "/api/runs/" + id + "/stop", "{}").status, 200);
}

// Each start gives up after its own connect time-out, also while a start with
// another time-out waits.
TEST(ServiceStall, EachStartHasItsOwnConnectTimeout) {
    struct Case {
        double timeout;
        const char* said;
    };
    const std::vector<Case> cases = {
        {4.0, "within 4.0 s"}, {0.5, "within 0.5 s"}, {1.5, "within 1.5 s"}};
    std::vector<std::unique_ptr<orvane::test::FullListener>> ports;
    std::vector<std::string> bodies;
    for (const Case& c : cases) {
        ports.push_back(std::make_unique<orvane::test::FullListener>(LoopbackAddress(3)));
        ASSERT_GT(ports.back()->port(), 0);
        bodies.push_back(ModuleBody(LoopbackAddress(3), ports.back()->port(),
                                    ports.back()->port() + 1, c.timeout));
    }
    std::vector<std::string> allowed;
    for (const auto& port : ports) {
        allowed.push_back(LoopbackAddress(3) + ":" + std::to_string(port->port()));
        allowed.push_back(LoopbackAddress(3) + ":" + std::to_string(port->port() + 1));
    }
    StallService service(allowed);
    ASSERT_GT(service.url.port, 0);
    Posts starts(service.url, bodies);
    starts.Join();
    for (size_t i = 0; i < cases.size(); ++i) {
        const Reply& reply = starts.replies[i];
        EXPECT_EQ(reply.status, 502) << reply.text;
        const std::string error = reply.body["run"]["modules"].items().empty()
                                      ? std::string()
                                      : reply.body["run"]["modules"].items()[0]["error"].AsString();
        EXPECT_NE(error.find(cases[i].said), std::string::npos) << error;
        // Its own limit and some time to answer; not another start's limit, nor its
        // wait.
        EXPECT_LT(starts.seconds[i], cases[i].timeout + 2.0) << error;
        EXPECT_GE(starts.seconds[i], cases[i].timeout * 0.9) << error;
    }
}
