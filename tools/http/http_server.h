// The live view's HTTP server, on libmicrohttpd: it reads each request within bounds (the
// size and count of its headers, its body, a deadline for the whole request), caps the
// connections from one client and in total, closes idle ones, and hands each request that
// passes its gate to the routes. A few threads poll every connection, so that slow or idle
// clients hold no thread; a route whose answer waits on others answers on a thread of its
// own, so that it holds none of them either. Stopping closes every connection at once.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tools/http/connection_watch.h"
#include "tools/http/http_routes.h"
#include "tools/http/http_streams.h"

struct MHD_Daemon;

namespace orvane::tools::live {

struct HttpLimits {
    unsigned connections = 512;     // open at once, from all clients
    unsigned perClient = 32;        // incomplete at once from one address (idle or sending)
    size_t targetBytes = 8 * 1024;  // the request line's path and query
    size_t headBytes = 16 * 1024;   // the headers' names and values
    unsigned headers = 64;          // header lines in one request
    size_t bodyBytes = 64 * 1024;   // body of one request
    unsigned idleSeconds = 2;       // a connection that sends nothing for this is closed
    ConnectionBounds bounds;        // whole request, whole answer, room for new clients
    unsigned threads = 2;           // that poll the connections and run the handlers
    unsigned waiting = 16;          // answers of waiting routes under way at once
};

// Decides whether a request may reach the routes: true, or false with the answer filled in.
// May add headers to the answer either way.
using HttpGate = std::function<bool(const HttpRequest&, HttpResponse&)>;

class HttpServer {
public:
    explicit HttpServer(HttpLimits limits = HttpLimits());
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Listens on the dotted IPv4 `host` and `port` (0: any free port). Connections wait to
    // be answered until Start. False, with the reason, when the address cannot be bound.
    bool Bind(const std::string& host, int port, std::string* error);
    int port() const { return port_; }

    // Answers through `gate` and `routes` (which must outlive the server or its Stop); every
    // answer carries `headers`. False, with the reason, when the server cannot start.
    bool Start(const HttpRoutes* routes, HttpGate gate,
               std::vector<std::pair<std::string, std::string>> headers, std::string* error);

    // Closes every connection and waits for the server's threads, which only finish the
    // handler they run. Safe to call more than once.
    void Stop();
    // Waits, at most `bound`, until no request is being answered: those in a handler get
    // their answers out before a Stop.
    void Drain(std::chrono::milliseconds bound);

    const HttpLimits& limits() const { return limits_; }
    // Called by the library's callbacks (http_server.cpp).
    struct Callbacks;

private:
    HttpLimits limits_;
    int listenSocket_ = -1;
    int port_ = 0;
    MHD_Daemon* daemon_ = nullptr;
    const HttpRoutes* routes_ = nullptr;
    HttpGate gate_;
    std::vector<std::pair<std::string, std::string>> headers_;
    ConnectionWatch watch_;
    std::atomic<int> answering_{0};  // requests begun and not yet completed
    // The answers of waiting routes under way, each on a thread of its own while its
    // connection is suspended; joined once done, and all of them before a Stop.
    struct Waiter;
    std::mutex waitersMutex_;
    std::vector<std::unique_ptr<Waiter>> waiters_;
    bool stopping_ = false;
    // The answers sent as they are made (HttpResponse::stream).
    HttpStreams streams_;
};

}  // namespace orvane::tools::live
