// The live view's server: the page, /status, /metrics, /traces and /window.csv of one run,
// answered from a few threads of their own while the run goes on, and whatever routes
// other parts of the tool add, all under the same access rules. Samples are served from
// memory (sample_window.h); nothing is read from disk for a request.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "tools/acquisition/run_state.h"
#include "tools/base/json.h"
#include "tools/http/http_routes.h"
#include "tools/http/http_server.h"
#include "tools/http/serve_address.h"
#include "tools/views/run_description.h"
#include "tools/views/run_files.h"
#include "tools/views/sample_window.h"
#include "tools/views/tap_stream.h"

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
    // Starts answering, about the run described. False, with the reason, when the server
    // cannot start (the run goes on without its view).
    bool Serve(RunDescription description, std::string* error);
    // The run's summary, as --json prints it: /status tells the end from it from now on.
    void Finish(const Json& summary);
    // Once the acquisition has ended: waits for the live streams still being sent to send
    // what is left of it and their end, so that a consumer gets the whole acquisition rather
    // than a stream cut off as the view stops; at most `most`, and no longer than `idle`
    // once no stream moves (a consumer that reads nothing holds nobody up for long).
    void FinishStreams(std::chrono::milliseconds idle, std::chrono::milliseconds most);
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
    std::shared_ptr<const std::string> Traces(double seconds, uint32_t columns);

    const LiveRun& live_;
    RunDescription description_;  // set before the server starts
    RunFileList files_;
    std::unique_ptr<SampleWindow> window_;
    double runStartUnix_ = 0;
    std::mutex endMutex_;  // guards the three below
    std::string endTime_;
    std::unique_ptr<Json> summary_;
    std::mutex tracesMutex_;  // guards the last /traces answer, which a crowd of viewers shares
    std::string tracesKey_;
    std::shared_ptr<const std::string> tracesAnswer_;
    // The live streams being sent.
    std::shared_ptr<TapStreamCounts> taps_ = std::make_shared<TapStreamCounts>();
    ServeOptions options_;
    HttpRoutes routes_;
    HttpServer server_;
    bool serving_ = false;
    int port_ = 0;
};

}  // namespace orvane::tools::live
