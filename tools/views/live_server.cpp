/*
 * Runs one HTTP server over one acquisition. Bind takes the port, Serve then stores the run's
 * description, starts the sample window, registers the routes and starts the server, and Stop
 * undoes this in reverse. Requests pass Admit before a route answers from the live snapshot, the
 * file list or the in-memory window. Since handlers run beside the run's own calls, the end time
 * and summary share one mutex and the last traces answer has another, while the description is
 * read without a lock and so is fixed before the server starts.
 */
#include "tools/views/live_server.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "tools/http/access_gate.h"
#include "tools/http/query_numbers.h"
#include "tools/views/page_assets.h"
#include "tools/views/status_render.h"
#include "tools/views/tap_stream.h"
#include "tools/views/trace_render.h"

namespace orvane::tools::live {

namespace {

// Wall-clock time rather than a steady clock, because /metrics reports times as seconds since the
// Unix epoch; the fraction is kept.
double UnixNow() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

LiveServer::LiveServer(const LiveRun& live, HttpLimits limits)
    : live_(live), files_(description_), server_(limits) {}

LiveServer::~LiveServer() {
    Stop();
}

// Stops any earlier server first, so a second Bind starts afresh. port_ is set only on success: 0
// means not bound, which Serve relies on.
bool LiveServer::Bind(const ServeOptions& options, std::string* error) {
    Stop();
    options_ = options;
    if (!server_.Bind(options.address.host, options.address.port, error)) return false;
    port_ = server_.port();
    return true;
}

void LiveServer::AddRoute(const std::string& method, const std::string& path, HttpHandler handler) {
    routes_.Add(method, path, std::move(handler));
}

bool LiveServer::Serve(RunDescription description, std::string* error) {
    if (serving_ || port_ == 0) {
        *error = serving_ ? "the live view already serves" : "the live view is not bound";
        return false;
    }
    // Handlers read description_ and runStartUnix_ without a lock, so both are filled before
    // server_.Start, and the serving_ check above keeps a second Serve from replacing them under
    // running requests.
    description_ = std::move(description);
    runStartUnix_ = UnixNow();
    window_ = std::make_unique<SampleWindow>(files_, description_.metadata.channels,
                                             description_.metadata.rate,
                                             description_.metadata.packetMode);
    // The window exists and runs before the first request can arrive, since the /traces and
    // /window.csv handlers use window_ without a null check.
    window_->Start();
    AddViewRoutes();
    serving_ = server_.Start(
        &routes_, [this](const HttpRequest& req, HttpResponse& res) { return Admit(req, res); },
        SafetyHeaders(), error);
    return serving_;
}

void LiveServer::Finish(const Json& summary) {
    // The files are closed now: list them once more, so that no answer tells an older list.
    files_.Get(0);
    // /status copies summary_ under the same mutex from a server thread, so the replacement can't
    // free the object halfway through that copy.
    std::lock_guard<std::mutex> lock(endMutex_);
    summary_ = std::make_unique<Json>(summary);
}

std::string LiveServer::EndTime(const RunState& state) {
    std::lock_guard<std::mutex> lock(endMutex_);
    // Stamped once, by the first /status request that sees the ended phase; the empty check makes
    // later answers repeat that same time.
    if (state.phase == RunPhase::kEnded && endTime_.empty()) {
        endTime_ = LocalIsoTime(std::time(nullptr));
    }
    return endTime_;
}

// Polls the shared stream counts every 10 ms and returns once none is open. Any growth in the byte
// total restarts the idle limit, while `most` counts from the start. With idle 2 s and most 30 s,
// streams that stall after 5 s are given up at about 7 s.
void LiveServer::FinishStreams(std::chrono::milliseconds idle, std::chrono::milliseconds most) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto moved = start;
    uint64_t bytes = taps_->bytes.load();
    while (taps_->open.load() > 0) {
        const auto now = Clock::now();
        if (now - moved >= idle || now - start >= most) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const uint64_t made = taps_->bytes.load();
        if (made != bytes) {
            bytes = made;
            moved = Clock::now();
        }
    }
}

void LiveServer::Stop() {
    // The server goes first: its handlers read window_, so the window may stop only when no answer
    // is being made.
    server_.Stop();
    if (window_) window_->Stop();
    serving_ = false;
    port_ = 0;
}

// An empty problem lets the request through to its route; otherwise the response already holds the
// refusal when false is returned.
bool LiveServer::Admit(const HttpRequest& req, HttpResponse& res) const {
    int status = 0;
    const std::string problem = AccessProblem(options_.token, req, res, &status);
    if (problem.empty()) return true;
    res.Refuse(status, problem);
    return false;
}

std::shared_ptr<const std::string> LiveServer::Traces(double seconds, uint32_t columns) {
    const double rate = description_.metadata.rate;
    // 5 s at 1000 scans per second asks for 5000 scans. Packet mode or an unknown rate leaves 0.
    uint64_t scans = 0;
    if (!description_.metadata.packetMode && rate > 0) {
        scans = static_cast<uint64_t>(std::llround(seconds * rate));
    }
    // The end of the window is part of the key, so new scans make the kept answer stale. With
    // 120000 scans, the key "120000/5000/800" is shared by viewers asking the same span and width.
    const std::string key = std::to_string(window_->endScan()) + "/" + std::to_string(scans) + "/" +
                            std::to_string(columns);
    // Rendering happens under the lock, so viewers with the same key wait for one rendering
    // instead of each making their own. The shared pointer keeps an older answer alive for a
    // response still using it.
    std::lock_guard<std::mutex> lock(tracesMutex_);
    if (key != tracesKey_) {
        tracesAnswer_ = std::make_shared<const std::string>(
            RenderTracesJson(description_, window_->Last(scans), columns));
        tracesKey_ = key;
    }
    return tracesAnswer_;
}

void LiveServer::AddViewRoutes() {
    routes_.Add("GET", "/status", [this](const HttpRequest&, HttpResponse& res) {
        const RunState state = live_.Snapshot();
        // EndTime locks endMutex_ itself, so it must be called before the block below takes that
        // non-recursive mutex.
        const std::string endTime = EndTime(state);
        std::unique_ptr<Json> summary;
        {
            std::lock_guard<std::mutex> lock(endMutex_);
            // A copy lets the rendering run without the lock; the pointer stays null until Finish
            // has been called.
            if (summary_) summary = std::make_unique<Json>(*summary_);
        }
        res.Set(RenderStatusJson(description_, state, files_.Get(), summary.get(), endTime),
                "application/json");
    });
    routes_.Add("GET", "/metrics", [this](const HttpRequest&, HttpResponse& res) {
        res.Set(
            RenderMetrics(description_, live_.Snapshot(), files_.Get(), {UnixNow(), runStartUnix_}),
            "text/plain; version=0.0.4; charset=utf-8");
    });
    routes_.Add("GET", "/traces", [this](const HttpRequest& req, HttpResponse& res) {
        double seconds = 5, columns = 800;
        std::string problem = QueryNumber(req, "seconds", 0.1, kHeldSeconds, &seconds);
        if (problem.empty()) problem = QueryNumber(req, "columns", 1, 8192, &columns, true);
        if (!problem.empty()) return res.Refuse(400, problem);
        res.Share(Traces(seconds, static_cast<uint32_t>(columns)), "application/json");
    });
    routes_.Add("GET", "/window.csv", [this](const HttpRequest& req, HttpResponse& res) {
        // Both start at -1, outside their accepted ranges, so a value still negative after parsing
        // means that the parameter was not given.
        double first = -1, scans = -1;
        const double most = static_cast<double>(window_->capacity());
        // The upper limit is 2^53: up to there a double holds every whole number exactly, so the
        // cast to uint64_t below keeps the scan number.
        std::string problem = QueryNumber(req, "first_scan", 0, 9.007199254740992e15, &first, true);
        if (problem.empty()) problem = QueryNumber(req, "scans", 1, most, &scans, true);
        if (problem.empty() && (first < 0 || scans < 0)) {
            problem = "asks first_scan and scans";
        }
        std::vector<int> shown;
        if (problem.empty()) {
            problem = QueryChannels(req, "channels", description_.metadata.channels, &shown);
        }
        if (problem.empty() && description_.metadata.packetMode) {
            problem = "a packet-mode run has no scans";
        }
        if (!problem.empty()) return res.Refuse(400, problem);
        const SampleTail window =
            window_->Range(static_cast<uint64_t>(first), static_cast<uint64_t>(scans));
        if (window.scans == 0) {
            return res.Refuse(410, "those scans are no longer (or not yet) held in memory");
        }
        res.Set(RenderWindowCsv(description_, window, shown), "text/csv; charset=utf-8");
        res.headers.emplace_back(
            "Content-Disposition",
            "attachment; filename=\"orvane-window-" + std::to_string(window.firstScan) + ".csv\"");
    });
    routes_.Add("GET", "/api/tap", [this](const HttpRequest& req, HttpResponse& res) {
        if (description_.metadata.packetMode) {
            return res.Refuse(400, "a packet-mode run has no samples to stream");
        }
        if (description_.dataSocket < 0) return res.Refuse(404, "this run streams no samples");
        // taps_ is the same count object that FinishStreams polls, which is how a stream started
        // here is waited for at the end.
        AnswerTapRequest(req, description_.dataSocket, res, taps_);
    });
    for (const std::string& path : PageAssetPaths()) {
        // The path is captured by value because the handler outlives this loop and its temporary
        // list. It comes from that list, so the lookup finds an asset.
        routes_.Add("GET", path, [path](const HttpRequest&, HttpResponse& res) {
            const PageAsset* asset = FindPageAsset(path);
            res.Set(asset->body, asset->contentType);
        });
    }
}

}  // namespace orvane::tools::live
