/*
 * Joins a run's moving state to the server that shows it. Start checks the options, settles the
 * token, starts the server and keeps the options actually in use, from which Url builds the
 * address to open.
 */
#include "tools/live/live_view.h"

#include "tools/live/access_token.h"

namespace orvane::tools::live {

// The server keeps a reference to run_, which is declared first and so is built before it and
// destroyed after it.
LiveView::LiveView(RunDescription description) : run_(std::move(description)), server_(run_) {}

LiveView::~LiveView() {
    server_.Stop();  // its threads read run_
}

std::string LiveViewOptionsProblem(const LiveViewOptions& options) {
    ServeAddress address;
    std::string error;
    if (!ParseServeAddress(options.serve, &address, &error)) return error;
    if (!options.token.empty()) {
        const std::string problem = TokenProblem(options.token);
        // Only this message needs the option's name added; those of ParseServeAddress already
        // begin with "--serve".
        if (!problem.empty()) return "--serve-token: " + problem;
    }
    return "";
}

std::unique_ptr<LiveView> LiveView::Start(const LiveViewOptions& options,
                                          RunDescription description, std::string* error) {
    *error = LiveViewOptionsProblem(options);
    if (!error->empty()) return nullptr;
    ServeOptions serve;
    // The result can be ignored: LiveViewOptionsProblem has just parsed the same text without
    // error.
    ParseServeAddress(options.serve, &serve.address, error);
    serve.token = options.token;
    std::unique_ptr<LiveView> view(new LiveView(std::move(description)));
    // Beyond loopback the samples are open to the network: never without a token.
    if (serve.token.empty() && !IsLoopback(serve.address.host)) {
        serve.token = GenerateToken();
        view->madeToken_ = true;
    }
    if (!view->server_.Start(serve, error)) return nullptr;
    view->options_ = serve;
    // With port 0 the system picks one, and Url must show that port instead of 0.
    view->options_.address.port = view->server_.port();
    return view;
}

std::string LiveView::Url() const {
    std::string url =
        "http://" + options_.address.host + ":" + std::to_string(options_.address.port) + "/";
    // LiveServer::Admit accepts this parameter and answers with the cookie that later requests
    // carry.
    if (madeToken_) url += "?token=" + options_.token;
    return url;
}

}  // namespace orvane::tools::live
