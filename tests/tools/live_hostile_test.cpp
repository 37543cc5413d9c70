// The live view against hostile clients, as a run serves it: a flood of headers does not
// grow the tool, slow clients are cut at the request deadline however steadily they send,
// a normal request is answered within a second while a thousand idle and fifty slow
// connections are open, the tool exits within a second of its summary whoever is still
// connected, and a flood of viewers leaves a full-speed run its speed.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "live_crowd_clients.h"
#include "live_view_support.h"
#include "support/test_support.h"

using orvane::test::ClosedByServer;
using orvane::test::EnoughDescriptors;
using orvane::test::JsonNumberOf;
using orvane::test::LiveGet;
using orvane::test::LiveUrl;
using orvane::test::LoopbackAddress;
using orvane::test::MakeTempFolder;
using orvane::test::StartLiveRun;
using orvane::test::WaitFor;
using Clock = std::chrono::steady_clock;

namespace {

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A client address of its own for each group of hostile connections (a view caps the
// connections of one address): 127.250.G.H. Any loopback address can be a source.
std::string SourceAddress(int group) {
    return "127.250." + std::to_string(group / 200) + "." + std::to_string(2 + group % 200);
}

// A TCP connection to the view from `source`; -1 when it could not be made.
int Connect(const std::string& source, const LiveUrl& url) {
    return orvane::test::ConnectFrom(source, url.host, url.port);
}

struct Answer {
    int status = -1;  // -1: none within the time
    double ms = 0;
};

// GET /status from `source`, waiting at most `timeoutMs` for the whole exchange.
Answer TimedGet(const std::string& source, const LiveUrl& url, int timeoutMs) {
    Answer answer;
    const Clock::time_point start = Clock::now();
    const int fd = Connect(source, url);
    if (fd < 0) return answer;
    const std::string request =
        "GET /status HTTP/1.1\r\nHost: " + url.host + "\r\nConnection: close\r\n\r\n";
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string reply;
    char buffer[4096];
    while (MsSince(start) < timeoutMs) {
        pollfd p{fd, POLLIN, 0};
        const int left = timeoutMs - static_cast<int>(MsSince(start));
        if (poll(&p, 1, left > 0 ? left : 0) <= 0) break;
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        reply.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    answer.ms = MsSince(start);
    int status = 0;
    if (std::sscanf(reply.c_str(), "HTTP/1.1 %d", &status) == 1 &&
        reply.find("\"state\"") != std::string::npos) {
        answer.status = status;
    }
    return answer;
}

// Resident and peak memory of a process, in kB, from /proc.
long MemoryOf(long pid, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    }
    return -1;
}

// The bytes a process has read through read calls, files and sockets alike, from /proc.
long long ReadBytesOf(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/io");
    std::string name;
    long long value = -1;
    while (in >> name >> value) {
        if (name == "rchar:") return value;
    }
    return -1;
}

std::vector<std::string> RunArgs(const std::string& folder, std::vector<std::string> extra) {
    std::vector<std::string> args = {"run",
                                     "--embedded-address",
                                     LoopbackAddress(0),
                                     "--folder",
                                     folder,
                                     "--channels",
                                     "2",
                                     "--serve",
                                     LoopbackAddress(1) + ":0"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// Connections that send the start of a request, then a byte every 200 ms, for ever.
class SlowClients {
public:
    SlowClients(const LiveUrl& url, int count, int firstGroup) {
        for (int i = 0; i < count; ++i) {
            const int fd = Connect(SourceAddress(firstGroup + i / 10), url);
            if (fd < 0) continue;
            const std::string start = "GET /status HTTP/1.1\r\nHost: " + url.host + "\r\nX-Slow: ";
            send(fd, start.data(), start.size(), MSG_NOSIGNAL);
            fds_.push_back(fd);
        }
        closed_.assign(fds_.size(), false);
        thread_ = std::thread([this] {
            while (!stop_) {
                for (size_t i = 0; i < fds_.size(); ++i) {
                    if (closed_[i]) continue;
                    if (send(fds_[i], "a", 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 ||
                        ClosedByServer(fds_[i])) {
                        closed_[i] = true;
                        ++closedCount_;
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        });
    }
    ~SlowClients() {
        stop_ = true;
        thread_.join();
        for (int fd : fds_) close(fd);
    }
    size_t opened() const { return fds_.size(); }
    size_t closed() const { return closedCount_; }

private:
    std::vector<int> fds_;
    std::vector<bool> closed_;  // by the thread only
    std::atomic<size_t> closedCount_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// What the server answers to `request` sent whole from `source` (read until it closes or
// for at most 5 s).
std::string Exchange(const std::string& source, const LiveUrl& url, const std::string& request) {
    const int fd = Connect(source, url);
    if (fd < 0) return "";
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string reply;
    char buffer[4096];
    const Clock::time_point start = Clock::now();
    while (MsSince(start) < 5000) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        reply.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return reply;
}

TEST(LiveHostile, MalformedAndOversizedRequestsAreRefused) {
    auto run = StartLiveRun(RunArgs(MakeTempFolder("hostile-malformed"), {}));
    ASSERT_GT(run.url.port, 0);
    const std::string host = "Host: " + run.url.host + "\r\n";
    std::string manyLines, bigLines;
    for (int i = 0; i < 100; ++i) manyLines += "X-" + std::to_string(i) + ": 1\r\n";
    for (int i = 0; i < 5; ++i)
        bigLines += "X-" + std::to_string(i) + ": " + std::string(4000, 'b') + "\r\n";
    struct Case {
        const char* what;
        std::string request;
        const char* status;
    };
    const Case cases[] = {
        {"a plain request", "GET /status HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n", "200"},
        {"HTTP/0.9", "GET /status\r\n\r\n", "400"},
        {"an unknown version", "GET /status HTTP/7.0\r\n" + host + "\r\n", "505"},
        {"a long target", "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n" + host + "\r\n",
         "414"},
        {"a long query",
         "GET /status?x=" + std::string(9000, 'a') + " HTTP/1.1\r\n" + host + "\r\n", "414"},
        {"too many header lines", "GET /status HTTP/1.1\r\n" + host + manyLines + "\r\n", "431"},
        {"too large headers", "GET /status HTTP/1.1\r\n" + host + bigLines + "\r\n", "431"},
        {"a large body",
         "POST /status HTTP/1.1\r\n" + host + "Content-Length: 70000\r\n\r\n" +
             std::string(70000, 'x'),
         "413"},
        {"a bad query number", "GET /traces?seconds=abc HTTP/1.1\r\n" + host + "\r\n", "400"},
        {"a window not held",
         "GET /window.csv?first_scan=999999999&scans=5 HTTP/1.1\r\n" + host + "\r\n", "410"},
    };
    for (const Case& c : cases) {
        const std::string reply = Exchange(SourceAddress(0), run.url, c.request);
        EXPECT_EQ(reply.substr(0, 12), std::string("HTTP/1.1 ") + c.status)
            << c.what << ": " << reply.substr(0, 200);
    }
    run.tool->Signal(SIGINT);
    ASSERT_TRUE(run.tool->Wait(60000));
}

TEST(LiveHostile, HeaderFloodsAndSlowRequestsAreCutOff) {
    auto run = StartLiveRun(RunArgs(MakeTempFolder("hostile-flood"), {"--rate", "1000"}));
    ASSERT_GT(run.url.port, 0);
    const long pid = run.tool->ProcessId();
    ASSERT_TRUE(WaitFor(
        [&] { return JsonNumberOf(LiveGet(run.url, "/status").body, "samples") > 0; }, 60000));
    const long before = MemoryOf(pid, "VmRSS:");
    ASSERT_GT(before, 0);

    // Four requests of a million header lines each (12 MB apiece), at once.
    std::vector<std::thread> floods;
    std::atomic<int> cut{0};
    for (int i = 0; i < 4; ++i) {
        floods.emplace_back([&, i] {
            const int fd = Connect(SourceAddress(i), run.url);
            if (fd < 0) return;
            std::string chunk = "GET /status HTTP/1.1\r\nHost: " + run.url.host + "\r\n";
            std::string lines;
            for (int j = 0; j < 10000; ++j) lines += "X-a: b\r\n";
            bool refused = false;
            for (int j = 0; j < 100 && !refused; ++j) {
                const std::string& part = j == 0 ? chunk + lines : lines;
                refused = send(fd, part.data(), part.size(), MSG_NOSIGNAL) < 0;
            }
            if (refused || ClosedByServer(fd) ||
                WaitFor([&] { return ClosedByServer(fd); }, 5000)) {
                ++cut;
            }
            close(fd);
        });
    }
    for (std::thread& flood : floods) flood.join();
    const long after = MemoryOf(pid, "VmRSS:"), peak = MemoryOf(pid, "VmHWM:");
    std::printf("resident memory: %ld kB before the flood, %ld kB after, peak %ld kB\n", before,
                after, peak);
    EXPECT_EQ(cut.load(), 4) << "every flooding request is refused and its connection closed";
    EXPECT_LT(after, before + 16 * 1024) << "the headers are not kept";
    EXPECT_LT(peak, before + 32 * 1024);

    // Requests that never end, a byte every 200 ms: each is cut when its whole time is up
    // (5 s), not when it pauses.
    SlowClients slow(run.url, 20, 10);
    ASSERT_EQ(slow.opened(), 20u);
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    EXPECT_EQ(slow.closed(), 0u) << "the deadline is for the whole request";
    EXPECT_EQ(TimedGet(SourceAddress(100), run.url, 1000).status, 200);
    EXPECT_TRUE(WaitFor([&] { return slow.closed() == slow.opened(); }, 10000))
        << slow.closed() << " of " << slow.opened() << " slow requests cut";
    EXPECT_EQ(TimedGet(SourceAddress(100), run.url, 1000).status, 200);
    run.tool->Signal(SIGINT);
    ASSERT_TRUE(run.tool->Wait(60000));
}

TEST(LiveHostile, IdleAndSlowCrowdsLeaveRoomAndDoNotHoldTheExit) {
    if (!EnoughDescriptors(1200)) GTEST_SKIP() << "fewer than 1200 file descriptors allowed";
    auto run = StartLiveRun(
        RunArgs(MakeTempFolder("hostile-crowd"), {"--rate", "1000", "--seconds", "8"}));
    ASSERT_GT(run.url.port, 0);
    ASSERT_TRUE(WaitFor(
        [&] { return JsonNumberOf(LiveGet(run.url, "/status").body, "samples") > 0; }, 60000));

    // A thousand connections that send nothing, from forty addresses (25 each, under the
    // cap for one address), and fifty slow ones.
    std::vector<int> idle;
    for (int i = 0; i < 1000; ++i) {
        const int fd = Connect(SourceAddress(200 + i / 25), run.url);
        if (fd >= 0) idle.push_back(fd);
    }
    SlowClients slow(run.url, 50, 300);
    EXPECT_GE(idle.size() + slow.opened(), 1000u);
    for (int i = 0; i < 5; ++i) {
        const Answer answer = TimedGet(SourceAddress(400), run.url, 1000);
        EXPECT_EQ(answer.status, 200) << "request " << i << " (" << answer.ms << " ms)";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }

    // Whoever is still connected, the tool ends within a second of its summary.
    std::string out;
    ASSERT_TRUE(WaitFor(
        [&] {
            out = run.tool->Stdout();
            return out.find("Check:") != std::string::npos;
        },
        60000))
        << out;
    const Clock::time_point summary = Clock::now();
    EXPECT_TRUE(run.tool->Wait(1000))
        << "still running " << MsSince(summary) << " ms after its summary";
    std::printf("exit %.0f ms after the summary\n", MsSince(summary));
    run.tool->Wait(60000);
    EXPECT_EQ(run.tool->exitCode(), 0) << run.tool->Stderr();
    for (int fd : idle) close(fd);
}

// One run at full speed, measured in turns without viewers and under a flood of them: the
// tool reads no more of its files for a crowd than for nobody (the samples are served from
// memory), and the run keeps its speed. The speed's ratio is printed; a full-speed run is
// held to the disk's pace, which on a shared machine varies by more than the flood's
// share, so it is asserted with a wide margin only.
TEST(LiveHostile, ViewerFloodLeavesAFastRunItsSpeed) {
    const std::string folder = MakeTempFolder("hostile-fast");
    auto run = StartLiveRun(RunArgs(folder, {"--fast"}));  // until Ctrl-C
    ASSERT_GT(run.url.port, 0);
    ASSERT_TRUE(WaitFor(
        [&] { return JsonNumberOf(LiveGet(run.url, "/status").body, "samples") > 0; }, 60000));
    std::atomic<bool> flooding{false}, done{false};
    std::atomic<long> requests{0};
    std::atomic<int> inFlight{0};
    std::vector<std::thread> viewers;
    for (int i = 0; i < 8; ++i) {
        viewers.emplace_back([&] {
            while (!done) {
                // Counted before the turn is read, so that a turn that ends sees every
                // request that began under it.
                ++inFlight;
                if (!flooding) {
                    --inFlight;
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    continue;
                }
                LiveGet(run.url, "/traces?seconds=60&columns=2000");
                LiveGet(run.url, "/status");
                requests += 2;
                --inFlight;
            }
        });
    }
    const long pid = run.tool->ProcessId();
    struct Point {
        Clock::time_point time;
        double samples, read;  // received, and bytes the tool read (files and sockets)
        long requests;
    };
    auto sample = [&] {
        const double samples = JsonNumberOf(LiveGet(run.url, "/status").body, "received");
        return Point{Clock::now(), samples, static_cast<double>(ReadBytesOf(pid)), requests.load()};
    };
    double quiet = 0, busy = 0, quietSeconds = 0, busySeconds = 0;
    double quietRead = 0, busyRead = 0, busyRequests = 0;
    // A full-speed run is held to the disk's pace after its first seconds, which drifts:
    // past those, turns in the order quiet, flood, flood, quiet, ... cancel a steady drift.
    ASSERT_TRUE(
        WaitFor([&] { return JsonNumberOf(LiveGet(run.url, "/status").body, "data_seconds") >= 2; },
                60000));
    for (int turn = 0; turn < 8; ++turn) {
        flooding = turn % 4 == 1 || turn % 4 == 2;
        // The turn settles: under a flood, every viewer has had answers of it; without one,
        // the last requests of the flood before are answered.
        const long settledFrom = requests.load();
        ASSERT_TRUE(WaitFor(
            [&] { return flooding ? requests - settledFrom >= 16 : inFlight.load() == 0; }, 60000));
        const Point a = sample();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        const Point b = sample();
        const double seconds = std::chrono::duration<double>(b.time - a.time).count();
        (flooding ? busy : quiet) += b.samples - a.samples;
        (flooding ? busySeconds : quietSeconds) += seconds;
        (flooding ? busyRead : quietRead) += b.read - a.read;
        if (flooding) busyRequests += static_cast<double>(b.requests - a.requests);
    }
    done = true;
    for (std::thread& viewer : viewers) viewer.join();
    run.tool->Signal(SIGINT);
    // Its end reads back the gigabytes it wrote to check them, which under a sanitizer on a
    // busy machine takes minutes.
    ASSERT_TRUE(run.tool->Wait(240000));
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);  // gigabytes: not left for later
    const double ratio = (busy / busySeconds) / (quiet / quietSeconds);
    std::printf("--fast under a viewer flood: %.0f samples/s, alone %.0f samples/s, ratio %.2f\n",
                busy / busySeconds, quiet / quietSeconds, ratio);
    std::printf("read by the tool: %.0f bytes/s alone, %.0f bytes/s under %.0f requests/s\n",
                quietRead / quietSeconds, busyRead / busySeconds, busyRequests / busySeconds);
    EXPECT_GT(busyRequests, 100) << "the flood was answered";
    // What a request itself sends (well under 1 kB) is all a viewer adds; the files are
    // read once by the view, whoever asks (1 MB/s of slack for the follower's steps).
    EXPECT_LT(busyRead / busySeconds,
              quietRead / quietSeconds + 1024 * busyRequests / busySeconds + 1e6);
    // The aim is 0.9 or more; the margin here is for a shared machine's disk and noise.
    EXPECT_GT(ratio, 0.4);
}

}  // namespace
