#include "tools/live/live_server.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>

#include "tools/live/access_token.h"
#include "tools/live/page_assets.h"
#include "tools/live/status_render.h"
#include "tools/live/trace_render.h"

namespace orvane::tools::live {

namespace {

// A handful of threads: a page or two and a scraper, never a crowd.
constexpr size_t kServerThreads = 4;

// What every answer carries: the page runs only its own script and style, talks only to
// its own origin, is never framed, cached or named in a referrer (its URL may hold the
// token).
httplib::Headers SafetyHeaders() {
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

void Refuse(httplib::Response& res, int status, const std::string& why) {
    res.status = status;
    if (status == 401) res.set_header("WWW-Authenticate", "Bearer realm=\"orvane-log\"");
    res.set_content("orvane-log live view: " + why + "\n", "text/plain; charset=utf-8");
}

// A query parameter as a number within [low, high], or `fallback` when absent or bad.
double Parameter(const httplib::Request& req, const char* name, double fallback, double low,
                 double high) {
    if (!req.has_param(name)) return fallback;
    const std::string text = req.get_param_value(name);
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(value >= low && value <= high)) return fallback;
    return value;
}

}  // namespace

LiveServer::LiveServer(const LiveRun& live) : live_(live), files_(description_) {}

LiveServer::~LiveServer() {
    Stop();
}

bool LiveServer::Bind(const ServeOptions& options, std::string* error) {
    Stop();
    options_ = options;
    server_ = std::make_unique<httplib::Server>();
    server_->new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
    // Short waits, so that stopping never waits long for an idle connection.
    server_->set_keep_alive_timeout(1);
    server_->set_read_timeout(5);
    server_->set_write_timeout(5);
    server_->set_payload_max_length(64 * 1024);
    server_->set_default_headers(SafetyHeaders());
    // The library's default also sets SO_REUSEPORT, with which a second program of the same
    // user binds the same port unnoticed and takes a share of the requests. Only
    // SO_REUSEADDR, so that a restart need not wait out old connections.
    server_->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof yes);
    });
    Route();
    const auto& address = options_.address;
    bool bound = false;
    if (address.port == 0) {
        port_ = server_->bind_to_any_port(address.host);
        bound = port_ > 0;
    } else {
        bound = server_->bind_to_port(address.host, address.port);
        port_ = address.port;
    }
    if (!bound) {
        *error = "cannot serve the live view on " + address.host + ":" +
                 std::to_string(address.port) + " (taken, or not an address of this machine)";
        server_.reset();
        port_ = 0;
        return false;
    }
    return true;
}

void LiveServer::Serve(RunDescription description) {
    if (!server_ || thread_.joinable()) return;
    description_ = std::move(description);
    listenEnded_ = false;
    thread_ = std::thread([this] {
        server_->listen_after_bind();
        listenEnded_ = true;
    });
}

void LiveServer::Finish(const RunMetadata& final) {
    std::lock_guard<std::mutex> lock(endMutex_);
    final_ = std::make_unique<RunMetadata>(final);
}

std::string LiveServer::EndTime(const RunState& state) {
    std::lock_guard<std::mutex> lock(endMutex_);
    if (state.phase == RunPhase::kEnded && endTime_.empty()) {
        endTime_ = LocalIsoTime(std::time(nullptr));
    }
    return endTime_;
}

void LiveServer::Stop() {
    if (thread_.joinable()) {
        // stop() only ends a server that is listening already: wait until it is (or until
        // its thread gave up), else the stop is lost and the join waits for ever.
        while (!server_->is_running() && !listenEnded_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        server_->stop();
        thread_.join();
    }
    server_.reset();
}

void LiveServer::Route() {
    // Every request is checked before it is routed: the token when there is one, else that
    // it was meant for this machine.
    server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        using Answer = httplib::Server::HandlerResponse;
        if (req.method != "GET") {
            Refuse(res, 405, "only GET is answered");
            return Answer::Handled;
        }
        if (options_.token.empty()) {
            if (!IsLoopbackHostHeader(req.get_header_value("Host"))) {
                Refuse(res, 403, "answers only requests addressed to this machine");
                return Answer::Handled;
            }
            return Answer::Unhandled;
        }
        const std::string given =
            TokenOfRequest(req.get_header_value("Authorization"), req.get_header_value("Cookie"),
                           req.get_param_value("token"));
        if (!TokensEqual(given, options_.token)) {
            Refuse(res, 401, "this view needs its token: open the address that orvane-log printed");
            return Answer::Handled;
        }
        // The page's own requests then carry the token as a cookie, out of sight of scripts.
        if (req.has_param("token")) {
            res.set_header("Set-Cookie", "orvane_token=" + options_.token +
                                             "; Path=/; HttpOnly; SameSite=Strict");
        }
        return Answer::Unhandled;
    });

    server_->Get("/status", [this](const httplib::Request&, httplib::Response& res) {
        const RunState state = live_.Snapshot();
        const std::string endTime = EndTime(state);
        std::unique_ptr<RunMetadata> final;
        {
            std::lock_guard<std::mutex> lock(endMutex_);
            if (final_) final = std::make_unique<RunMetadata>(*final_);
        }
        res.set_content(RenderStatusJson(description_, state, files_.Get(), final.get(), endTime),
                        "application/json");
    });
    server_->Get("/metrics", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(RenderMetrics(description_, live_.Snapshot(), files_.Get()),
                        "text/plain; version=0.0.4; charset=utf-8");
    });
    server_->Get("/traces", [this](const httplib::Request& req, httplib::Response& res) {
        const double seconds = Parameter(req, "seconds", 5.0, 0.1, 600.0);
        const double columns = Parameter(req, "columns", 800.0, 1.0, 8192.0);
        res.set_content(
            RenderTracesJson(description_, files_.Get(), seconds, static_cast<uint32_t>(columns)),
            "application/json");
    });
    server_->Get(".*", [](const httplib::Request& req, httplib::Response& res) {
        const PageAsset* asset = FindPageAsset(req.path);
        if (!asset) {
            Refuse(res, 404, "no such page");
            return;
        }
        res.set_content(asset->body, asset->contentType);
    });
}

}  // namespace orvane::tools::live
