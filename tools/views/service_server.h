// The service's HTTP server: the JSON API over the runs, /metrics, and the page that lists
// the runs with their controls, on the live view's server and with its rules: loopback
// unless told otherwise, and a token for any other address. Requests that change something
// must be JSON from this origin, so that another web site cannot make a browser send them.
#pragma once

#include <memory>
#include <string>

#include "tools/http/http_routes.h"
#include "tools/http/http_server.h"
#include "tools/views/live_server.h"
#include "tools/views/run_registry.h"
#include "tools/views/served_files.h"

namespace orvane::tools {

class ServiceServer {
public:
    explicit ServiceServer(RunRegistry& runs);
    ~ServiceServer();
    ServiceServer(const ServiceServer&) = delete;
    ServiceServer& operator=(const ServiceServer&) = delete;

    // Listens and starts answering; false, with the reason, when it cannot.
    bool Start(const live::ServeOptions& options, std::string* error);
    int port() const { return server_.port(); }
    // Lets the answers being made go out (at most a few seconds), then closes every
    // connection and waits for the server's threads. Safe to call again.
    void Stop();

private:
    bool Admit(const live::HttpRequest& req, live::HttpResponse& res) const;
    void Route();
    // A module's last seconds as SVG: GET /api/runs/ID/traces.svg?module=NAME.
    void Traces(const live::HttpRequest& req, const std::string& id, live::HttpResponse& res) const;
    // The run's sample files with their sizes and checksums (GET /api/runs/ID/files), and
    // one of them (GET /api/runs/ID/file?module=NAME&path=PATH, with Range).
    void Files(const std::string& id, live::HttpResponse& res);
    void File(const live::HttpRequest& req, const std::string& id, live::HttpResponse& res);
    // The run's files as listed now; false with the answer filled in when there are none.
    bool ListFiles(const std::string& id, std::vector<ServedFile>* files, live::HttpResponse& res,
                   Json* runFile = nullptr);

    RunRegistry& runs_;
    live::ServeOptions options_;
    live::HttpRoutes routes_;
    live::HttpServer server_;
    FileDigests digests_;
};

}  // namespace orvane::tools
