/*
 * Serves one run over HTTP: Bind takes the port, AddRoute adds other handlers, and Serve stores
 * the description, registers the view's routes and starts answering. Each request passes Admit
 * before its route; the handlers then take a snapshot of the run and the current file list and
 * hand both to the render functions. The handlers run on the server's threads, so what changes
 * after the start, the end time and the final metadata, is guarded by endMutex_. Stop ends the
 * threads and clears the state that Bind and Serve test.
 */
#include "tools/live/live_server.h"

#include <cstdlib>
#include <ctime>

#include "tools/live/access_token.h"
#include "tools/live/page_assets.h"
#include "tools/live/status_render.h"
#include "tools/live/trace_render.h"

namespace orvane::tools::live {

namespace {

// What every answer carries: the page runs only its own script and style, talks only to
// its own origin, is never framed, cached or named in a referrer (its URL may hold the
// token).
std::vector<std::pair<std::string, std::string>> SafetyHeaders() {
    return {
        {"Content-Security-Policy",
         "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
         "img-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
        {"X-Content-Type-Options", "nosniff"},
        {"X-Frame-Options", "DENY"},
        {"Referrer-Policy", "no-referrer"},
        {"Cache-Control", "no-store"},
    };
}

// A query parameter as a number within [low, high], or `fallback` when absent or bad.
double Parameter(const HttpRequest& req, const char* name, double fallback, double low,
                 double high) {
    // A value out of range is not clamped: "seconds=1000" on /traces gives the fallback of 5, not
    // the limit of 600.
    if (!req.Has(name)) return fallback;
    const std::string text = req.Query(name);
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Written as a negated range test so that NaN, which strtod accepts and which fails every
    // comparison, also ends in the fallback.
    if (text.empty() || *end != '\0' || !(value >= low && value <= high)) return fallback;
    return value;
}

}  // namespace

LiveServer::LiveServer(const LiveRun& live, HttpLimits limits)
    : live_(live), files_(description_), server_(limits) {}

// The handlers hold `this`, so the threads must be gone before the members are destroyed.
LiveServer::~LiveServer() {
    Stop();
}

bool LiveServer::Bind(const ServeOptions& options, std::string* error) {
    // Releases an earlier port and sets port_ to 0; if binding then fails, port_ stays 0 and Serve
    // does nothing.
    Stop();
    options_ = options;
    if (!server_.Bind(options.address.host, options.address.port, error)) return false;
    port_ = server_.port();
    return true;
}

void LiveServer::AddRoute(const std::string& method, const std::string& path,
                          HttpHandler handler) {
    routes_.Add(method, path, std::move(handler));
}

void LiveServer::Serve(RunDescription description) {
    // Does nothing unless Bind has succeeded, or when already serving: description_ must not
    // change under running threads.
    if (serving_ || port_ == 0) return;
    description_ = std::move(description);
    // The routes are registered before the threads that look them up exist.
    AddViewRoutes();
    std::string error;
    serving_ = server_.Start(
        &routes_, [this](const HttpRequest& req, HttpResponse& res) { return Admit(req, res); },
        SafetyHeaders(), &error);
}

void LiveServer::Finish(const RunMetadata& final) {
    // A /status request may be copying final_ on another thread at this moment.
    std::lock_guard<std::mutex> lock(endMutex_);
    final_ = std::make_unique<RunMetadata>(final);
}

// Fixes the time at the first call that finds the run ended and repeats it from then on, so
// successive /status answers agree. Empty until then.
std::string LiveServer::EndTime(const RunState& state) {
    std::lock_guard<std::mutex> lock(endMutex_);
    if (state.phase == RunPhase::kEnded && endTime_.empty()) {
        endTime_ = LocalIsoTime(std::time(nullptr));
    }
    return endTime_;
}

void LiveServer::Stop() {
    server_.Stop();
    serving_ = false;
    port_ = 0;
}

bool LiveServer::Admit(const HttpRequest& req, HttpResponse& res) const {
    if (options_.token.empty()) {
        // Without a token the Host header is the only test, and a missing or foreign one gets 403.
        if (!IsLoopbackHostHeader(req.Header("host"))) {
            res.Refuse(403, "answers only requests addressed to this machine");
            return false;
        }
        return true;
    }
    const std::string given =
        TokenOfRequest(req.Header("authorization"), req.Header("cookie"), req.Query("token"));
    // `given` may come from the Authorization header, the cookie or the query, so scripts and
    // browsers pass the same comparison.
    if (!TokensEqual(given, options_.token)) {
        res.Refuse(401, "this view needs its token: open the address that orvane-log printed");
        res.headers.emplace_back("WWW-Authenticate", "Bearer realm=\"orvane-log\"");
        return false;
    }
    // The page's own requests then carry the token as a cookie, out of sight of scripts.
    if (req.Has("token")) {
        res.headers.emplace_back(
            "Set-Cookie", "orvane_token=" + options_.token + "; Path=/; HttpOnly; SameSite=Strict");
    }
    return true;
}

void LiveServer::AddViewRoutes() {
    routes_.Add("GET", "/status", [this](const HttpRequest&, HttpResponse& res) {
        const RunState state = live_.Snapshot();
        // Called outside the block below because it locks endMutex_ itself, and a std::mutex must
        // not be locked twice by one thread.
        const std::string endTime = EndTime(state);
        std::unique_ptr<RunMetadata> final;
        {
            // Copied under the lock and rendered after it, so that Finish does not wait for the
            // rendering.
            std::lock_guard<std::mutex> lock(endMutex_);
            if (final_) final = std::make_unique<RunMetadata>(*final_);
        }
        res.Set(RenderStatusJson(description_, state, files_.Get(), final.get(), endTime),
                "application/json");
    });
    routes_.Add("GET", "/metrics", [this](const HttpRequest&, HttpResponse& res) {
        res.Set(RenderMetrics(description_, live_.Snapshot(), files_.Get()),
                "text/plain; version=0.0.4; charset=utf-8");
    });
    routes_.Add("GET", "/traces", [this](const HttpRequest& req, HttpResponse& res) {
        const double seconds = Parameter(req, "seconds", 5.0, 0.1, 600.0);
        const double columns = Parameter(req, "columns", 800.0, 1.0, 8192.0);
        // The cast drops a fraction, so 800.7 columns become 800; the range above keeps the value
        // within uint32_t.
        res.Set(
            RenderTracesJson(description_, files_.Get(), seconds, static_cast<uint32_t>(columns)),
            "application/json");
    });
    for (const std::string& path : PageAssetPaths()) {
        // `path` is captured by value, as the handler outlives this loop.
        routes_.Add("GET", path, [path](const HttpRequest&, HttpResponse& res) {
            const PageAsset* asset = FindPageAsset(path);
            res.Set(asset->body, asset->contentType);
        });
    }
}

}  // namespace orvane::tools::live
