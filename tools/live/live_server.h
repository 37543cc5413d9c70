// The live view's server: the page, /status, /metrics and /traces of one run, answered from
// a few threads of their own while the run goes on, and whatever routes other parts of the
// tool add, all under the same access rules. Nothing is read from disk but the run's own
// sample files.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "tools/live/http_routes.h"
#include "tools/live/http_server.h"
#include "tools/live/run_description.h"
#include "tools/live/run_files.h"
#include "tools/live/serve_address.h"
#include "tools/run/run_state.h"

namespace orvane::tools::live {

struct ServeOptions {
    ServeAddress address;
    // Asked of every request when not empty. Required for an address beyond loopback.
    std::string token;
};

class LiveServer {
public:
    explicit LiveServer(const LiveRun& live, HttpLimits limits = HttpLimits());
    ~LiveServer();
    LiveServer(const LiveServer&) = delete;
    LiveServer& operator=(const LiveServer&) = delete;

    // Listens; false, with the reason, when the address cannot be bound. Requests wait
    // until Serve.
    bool Bind(const ServeOptions& options, std::string* error);
    // Answers `method` on `path` (see HttpRoutes::Add) beside the view's own routes, under
    // the same access rules: the token when there is one, else only requests addressed to
    // this machine. Before Serve.
    void AddRoute(const std::string& method, const std::string& path, HttpHandler handler);
    // Starts answering, about the run described.
    void Serve(RunDescription description);
    // The run's metadata as written at its end: /status tells its counts from now on.
    void Finish(const RunMetadata& final);
    // The port listened on (the one chosen when 0 was asked).
    int port() const { return port_; }
    // Stops serving: closes every connection and waits for the server's threads, which
    // only finish the answer they are making. Safe to call more than once.
    void Stop();

private:
    void AddViewRoutes();
    // The access rules, before any route.
    bool Admit(const HttpRequest& request, HttpResponse& response) const;
    // When the view first saw the run ended, as ISO 8601 local time.
    std::string EndTime(const RunState& state);

    const LiveRun& live_;
    RunDescription description_;  // set before the server's threads start
    RunFileList files_;
    std::mutex endMutex_;  // guards the two below
    std::string endTime_;
    std::unique_ptr<RunMetadata> final_;
    ServeOptions options_;
    HttpRoutes routes_;
    HttpServer server_;
    bool serving_ = false;
    int port_ = 0;
};

}  // namespace orvane::tools::live
