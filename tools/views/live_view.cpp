#include "tools/views/live_view.h"

#include <chrono>

#include "tools/http/access_token.h"
#include "tools/http/serve_address.h"

namespace orvane::tools::live {

namespace {

// A view that stops waits for its live streams to send their end: while they move, up to
// the longest, and no longer than the first once none moves.
constexpr std::chrono::milliseconds kStreamsIdle{2000};
constexpr std::chrono::milliseconds kStreamsLongest{30000};

}  // namespace

std::string LiveViewOptionsProblem(const LiveViewOptions& options) {
    ServeAddress address;
    std::string error;
    if (!ParseServeAddress(options.serve, &address, &error)) return error;
    if (!options.token.empty()) {
        const std::string problem = TokenProblem(options.token);
        if (!problem.empty()) return "--serve-token: " + problem;
    }
    return "";
}

LiveView::~LiveView() {
    // The run has ended: its consumers get the rest of the stream and its end first.
    server_.FinishStreams(kStreamsIdle, kStreamsLongest);
    server_.Stop();
}

std::unique_ptr<LiveView> LiveView::Open(const LiveViewOptions& options, const LiveRun& live,
                                         std::string* error) {
    *error = LiveViewOptionsProblem(options);
    if (!error->empty()) return nullptr;
    ServeOptions serve;
    ParseServeAddress(options.serve, &serve.address, error);
    serve.token = options.token;
    std::unique_ptr<LiveView> view(new LiveView(live));
    // Beyond loopback the samples are open to the network: never without a token.
    if (serve.token.empty() && !IsLoopback(serve.address.host)) {
        serve.token = GenerateToken();
        view->madeToken_ = true;
    }
    if (!view->server_.Bind(serve, error)) return nullptr;
    view->options_ = serve;
    view->options_.address.port = view->server_.port();
    return view;
}

std::string LiveView::Url() const {
    std::string url = BrowserUrl(options_.address.host, options_.address.port);
    if (madeToken_) url += "?token=" + options_.token;
    return url;
}

}  // namespace orvane::tools::live
