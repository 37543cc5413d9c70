// The seam between the run command and its live view: the view listens before anything is
// sent to the module (so that an address that cannot be served stops the run early), then,
// once logging began, answers from the run's metadata and the live state that the run
// publishes, until it is destroyed.
#pragma once

#include <memory>
#include <string>

#include "tools/acquisition/run_state.h"
#include "tools/views/live_server.h"
#include "tools/views/run_description.h"

namespace orvane::tools::live {

struct LiveViewOptions {
    std::string serve;  // "[ADDRESS:]PORT" as given to --serve
    std::string token;  // as given to --serve-token (or its environment variable); may be empty
};

// Empty when the options can be served, else what is wrong with them.
std::string LiveViewOptionsProblem(const LiveViewOptions& options);

class LiveView {
public:
    // Listens as the options (which LiveViewOptionsProblem accepts) ask; an address beyond
    // loopback gets a new token unless one is given. nullptr, with the reason, when the
    // address cannot be bound. `live` must outlive the view.
    static std::unique_ptr<LiveView> Open(const LiveViewOptions& options, const LiveRun& live,
                                          std::string* error);
    ~LiveView();

    // Starts answering requests about the run described.
    // False, with the reason, when it cannot.
    bool Serve(RunDescription description, std::string* error) {
        return server_.Serve(std::move(description), error);
    }
    // The run's summary, as --json prints it, once the run has ended.
    void Finish(const Json& summary) { server_.Finish(summary); }
    // Answers `method` on `path` beside the view's own routes, under the same access
    // rules (see LiveServer::AddRoute). Before Serve.
    void AddRoute(const std::string& method, const std::string& path, HttpHandler handler) {
        server_.AddRoute(method, path, std::move(handler));
    }

    // The address to open: with the token when it was made here (a token the user gave is
    // not repeated on the screen).
    std::string Url() const;

private:
    explicit LiveView(const LiveRun& live) : server_(live) {}

    LiveServer server_;
    ServeOptions options_;
    bool madeToken_ = false;
};

}  // namespace orvane::tools::live
