// The live view's HTTP requests as its handlers see them, and the table that sends each
// to its handler by method and path. The server (http_server.h) parses, bounds and checks
// requests; the handlers only answer them, so that any part of the tool can add its own
// paths to the same server under the same access rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvane::tools::live {

struct HttpRequest {
    std::string method;                          // "GET", "POST", ...
    std::string path;                            // decoded, without the query
    std::map<std::string, std::string> query;    // decoded; the last of a repeated name
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;                            // at most the server's body limit
    std::string client;                          // the peer's IPv4 address

    // The header's value (`name` in lower case), or "".
    std::string Header(const std::string& name) const;
    bool Has(const std::string& name) const { return query.count(name) != 0; }
    // The query parameter's value, or "".
    std::string Query(const std::string& name) const;
};

// An answer sent as it is made, of a length not known before (chunked): `produce` writes up
// to `max` bytes at `out` and says how many, 0 when it has nothing now, or -1 at its end.
// While it has nothing, the server holds the connection back and asks `ready` every few
// milliseconds whether it has. The server calls the two one at a time, never at once, and
// only while the client takes what it is sent: a client that reads slowly is asked less.
struct HttpStreamBody {
    std::function<long(uint8_t* out, size_t max)> produce;
    std::function<bool()> ready;
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
    // Sent instead of `body` when set: an answer that many requests share, never copied.
    std::shared_ptr<const std::string> shared;
    std::vector<std::pair<std::string, std::string>> headers;
    // Sent instead of `body` when set: an answer made as it is sent.
    std::shared_ptr<HttpStreamBody> stream;

    void Set(std::string content, std::string type) {
        body = std::move(content);
        contentType = std::move(type);
    }
    void Share(std::shared_ptr<const std::string> content, std::string type) {
        shared = std::move(content);
        contentType = std::move(type);
    }
    void Stream(std::shared_ptr<HttpStreamBody> body, std::string type) {
        stream = std::move(body);
        contentType = std::move(type);
    }
    // A short text answer that says why a request was not served.
    void Refuse(int code, const std::string& why);
};

using HttpHandler = std::function<void(const HttpRequest&, HttpResponse&)>;

class HttpRoutes {
public:
    // Answers `method` on `path`. A path that ends in "/*" takes every path below it
    // ("/api/runs/*" takes "/api/runs/7" and "/api/runs/7/stop", not "/api/runs").
    // A later route for the same method and path replaces the earlier.
    void Add(const std::string& method, const std::string& path, HttpHandler handler);
    // As Add, for a handler whose answer waits on others (modules, a run's end): the server
    // answers it on a thread of its own, so that its own threads go on with the rest.
    void AddWaiting(const std::string& method, const std::string& path, HttpHandler handler);
    // As AddWaiting, for the requests of the route for which `waits` says so; the others
    // are answered as Add's are (a prefix route whose paths answer some at once).
    void AddWaiting(const std::string& method, const std::string& path, HttpHandler handler,
                    std::function<bool(const HttpRequest&)> waits);
    // Whether Dispatch would send the request to a waiting route.
    bool Waits(const HttpRequest& request) const;

    // Answers the request with its route: 404 when no route has its path, 405 (with the
    // methods there are) when routes have the path but not the method. An exact path wins
    // over a prefix, and a longer prefix over a shorter.
    void Dispatch(const HttpRequest& request, HttpResponse& response) const;

private:
    struct Route {
        std::string method, path;
        bool prefix = false;  // path is what comes before "/*", with its "/"
        bool waits = false;   // added with AddWaiting
        std::function<bool(const HttpRequest&)> waitsFor;  // which of its requests wait
        HttpHandler handler;
    };
    // Adds the route, or replaces the one for the same method and path.
    void Put(const std::string& method, const std::string& path, HttpHandler handler, bool waits,
             std::function<bool(const HttpRequest&)> waitsFor = {});
    // The route that answers the request, or null (Dispatch then says why).
    const Route* Find(const HttpRequest& request) const;
    // The routes whose path takes `path` best: the exact ones, else the longest prefix.
    std::vector<const Route*> Matching(const std::string& path) const;

    std::vector<Route> routes_;
};

}  // namespace orvane::tools::live
