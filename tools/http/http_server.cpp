#include "tools/http/http_server.h"

#include <future>
#include <system_error>
#include <thread>

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstring>

namespace orvane::tools::live {

namespace {

// What one request gathers between the library's calls: created when its request line
// has come, freed when its answer is done.
struct Exchange {
    HttpRequest request;
    size_t targetBytes = 0;  // of the request line's target, with its query
    bool tooLarge = false;
    bool headRead = false;
    // A waiting route's answer, made on a thread of its own; `ready` once it is.
    HttpResponse response;
    std::atomic<bool> ready{false};
};

std::string Lower(const char* text) {
    std::string out = text ? text : "";
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The headers of a request by their names in lower case, and the first name of those that
// must come once that came twice.
struct HeaderSink {
    std::map<std::string, std::string>* headers;
    std::string repeated;
};

// Headers that decide where a request goes, who sends it and how its body reads: two of
// one would let the server and a proxy (or two checks) each take another.
bool MustComeOnce(const std::string& name) {
    return name == "host" || name == "authorization" || name == "content-type" ||
           name == "content-length" || name == "origin" || name == "transfer-encoding";
}

enum MHD_Result AddHeader(void* cls, enum MHD_ValueKind, const char* key, const char* value) {
    auto* sink = static_cast<HeaderSink*>(cls);
    const std::string name = Lower(key);
    if (sink->headers->count(name) && MustComeOnce(name) && sink->repeated.empty())
        sink->repeated = name;
    (*sink->headers)[name] = value ? value : "";
    return MHD_YES;
}

enum MHD_Result AddArgument(void* cls, enum MHD_ValueKind, const char* key, const char* value) {
    auto* query = static_cast<std::map<std::string, std::string>*>(cls);
    (*query)[key ? key : ""] = value ? value : "";
    return MHD_YES;
}

std::string ClientAddress(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr || info->client_addr->sa_family != AF_INET) return "";
    char text[INET_ADDRSTRLEN] = "";
    const auto* address = reinterpret_cast<const sockaddr_in*>(info->client_addr);
    inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
    return text;
}

// A client of a streamed answer that takes nothing for this long is given up.
constexpr unsigned kStreamIdleSeconds = 60;
// The system's send queue of a streamed answer's connection.
constexpr int kStreamSendBytes = 64 * 1024;

// The key by which the watch knows a connection: its socket, open until the library has
// told that it closes it.
intptr_t KeyOf(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    return info ? static_cast<intptr_t>(info->connect_fd) : -1;
}

}  // namespace

struct HttpServer::Waiter {
    std::thread thread;
    std::atomic<bool> done{false};
};

struct HttpServer::Callbacks {
    // Answers the request on a thread of its own, with its connection suspended until the
    // answer is made; false (nothing done) when the server stops or has as many under way
    // as its limit.
    static bool AnswerApart(HttpServer* server, MHD_Connection* connection, Exchange* exchange) {
        std::lock_guard<std::mutex> lock(server->waitersMutex_);
        auto& waiters = server->waiters_;
        for (auto it = waiters.begin(); it != waiters.end();) {
            if (!(*it)->done.load()) {
                ++it;
                continue;
            }
            (*it)->thread.join();
            it = waiters.erase(it);
        }
        if (server->stopping_ || waiters.size() >= server->limits_.waiting) return false;
        auto waiter = std::make_unique<Waiter>();
        Waiter* raw = waiter.get();
        const HttpRoutes* routes = server->routes_;
        // The connection is suspended once the thread exists (a thread that cannot be made
        // leaves the request to be refused), and resumed only after that.
        std::promise<void> suspended;
        std::shared_future<void> isSuspended = suspended.get_future().share();
        try {
            waiter->thread = std::thread([routes, connection, exchange, raw, isSuspended] {
                routes->Dispatch(exchange->request, exchange->response);
                exchange->ready = true;
                isSuspended.wait();
                // The library calls Answer again, which sends the answer; the exchange is
                // not touched here after this.
                MHD_resume_connection(connection);
                raw->done = true;
            });
        } catch (const std::system_error&) {
            return false;
        }
        MHD_suspend_connection(connection);
        suspended.set_value();
        waiters.push_back(std::move(waiter));
        return true;
    }

    // Queues the answer with the server's headers; `close` ends the connection after it
    // (the request was not read to its end).
    static enum MHD_Result Send(HttpServer* server, MHD_Connection* connection,
                                const HttpResponse& answer, bool close) {
        MHD_Response* response = nullptr;
        if (answer.stream) {
            response = server->streams_.Respond(connection, answer.stream);
        } else if (answer.shared) {
            // The answer holds a reference to the text until the library has sent it.
            auto* held = new std::shared_ptr<const std::string>(answer.shared);
            response = MHD_create_response_from_buffer_with_free_callback_cls(
                (*held)->size(), const_cast<char*>((*held)->data()),
                [](void* text) { delete static_cast<std::shared_ptr<const std::string>*>(text); },
                held);
            if (!response) delete held;
        } else {
            response = MHD_create_response_from_buffer(
                answer.body.size(), const_cast<char*>(answer.body.data()), MHD_RESPMEM_MUST_COPY);
        }
        if (!response) return MHD_NO;
        for (const auto& [name, value] : server->headers_) {
            MHD_add_response_header(response, name.c_str(), value.c_str());
        }
        for (const auto& [name, value] : answer.headers) {
            MHD_add_response_header(response, name.c_str(), value.c_str());
        }
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.contentType.c_str());
        if (close) MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
        if (answer.stream) {
            // A stream lasts as long as what it streams: no bound on the answer's time, and
            // only a client that takes nothing for a long while is given up.
            MHD_set_connection_option(connection, MHD_CONNECTION_OPTION_TIMEOUT,
                                      kStreamIdleSeconds);
            // What the system queues for a client that reads slowly is bounded too: beyond
            // it the client falls behind in its stream (which says so), not in the system.
            const int queued = kStreamSendBytes;
            setsockopt(static_cast<int>(KeyOf(connection)), SOL_SOCKET, SO_SNDBUF, &queued,
                       sizeof queued);
        } else {
            server->watch_.Answered(KeyOf(connection));
        }
        const enum MHD_Result queued =
            MHD_queue_response(connection, static_cast<unsigned>(answer.status), response);
        MHD_destroy_response(response);
        return queued;
    }

    static void Notify(void* cls, MHD_Connection* connection, void**,
                       enum MHD_ConnectionNotificationCode code) {
        auto* server = static_cast<HttpServer*>(cls);
        const intptr_t key = KeyOf(connection);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            server->watch_.Opened(key, ClientAddress(connection));
        } else {
            server->watch_.Closed(key);
        }
    }

    static void* RequestLine(void* cls, const char* target, MHD_Connection* connection) {
        auto* server = static_cast<HttpServer*>(cls);
        server->watch_.RequestBegun(KeyOf(connection));
        ++server->answering_;
        auto* exchange = new Exchange;
        exchange->targetBytes = target ? std::strlen(target) : 0;
        return exchange;
    }

    static void Completed(void* cls, MHD_Connection* connection, void** context,
                          enum MHD_RequestTerminationCode) {
        auto* server = static_cast<HttpServer*>(cls);
        if (*context != nullptr) --server->answering_;
        delete static_cast<Exchange*>(*context);
        *context = nullptr;
        server->watch_.Finished(KeyOf(connection));
    }

    static enum MHD_Result Answer(void* cls, MHD_Connection* connection, const char* url,
                                  const char* method, const char*, const char* upload,
                                  size_t* uploadSize, void** context) {
        auto* server = static_cast<HttpServer*>(cls);
        auto* exchange = static_cast<Exchange*>(*context);
        if (!exchange) return MHD_NO;  // no request line seen: cannot happen, close
        if (!exchange->headRead) {
            exchange->headRead = true;
            HttpRequest& request = exchange->request;
            request.method = method ? method : "";
            request.path = url ? url : "";
            const int lines =
                MHD_get_connection_values(connection, MHD_HEADER_KIND, nullptr, nullptr);
            if (lines > static_cast<int>(server->limits_.headers)) {
                HttpResponse response;
                response.Refuse(431, "too many header lines");
                return Send(server, connection, response, true);
            }
            if (exchange->targetBytes > server->limits_.targetBytes) {
                HttpResponse response;
                response.Refuse(414, "the request's target is too long");
                return Send(server, connection, response, true);
            }
            HeaderSink sink{&request.headers, ""};
            MHD_get_connection_values(connection, MHD_HEADER_KIND, AddHeader, &sink);
            if (!sink.repeated.empty()) {
                HttpResponse response;
                response.Refuse(400, "the request has more than one " + sink.repeated + " header");
                return Send(server, connection, response, true);
            }
            size_t headBytes = 0;
            for (const auto& [name, value] : request.headers)
                headBytes += name.size() + value.size();
            if (headBytes > server->limits_.headBytes) {
                HttpResponse response;
                response.Refuse(431, "the request's headers are too large");
                return Send(server, connection, response, true);
            }
            MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, AddArgument,
                                      &request.query);
            request.client = ClientAddress(connection);
            return MHD_YES;
        }
        if (*uploadSize > 0) {
            if (exchange->request.body.size() + *uploadSize > server->limits_.bodyBytes) {
                exchange->tooLarge = true;
            } else {
                exchange->request.body.append(upload, *uploadSize);
            }
            *uploadSize = 0;
            return MHD_YES;
        }
        // A waiting route's answer, made while the connection was suspended.
        if (exchange->ready.load()) return Send(server, connection, exchange->response, false);
        HttpResponse response;
        if (exchange->tooLarge) {
            response.Refuse(413, "the request's body is too large");
            return Send(server, connection, response, true);
        }
        // The request is whole: the time the answer takes is the route's, not the client's.
        server->watch_.Handling(KeyOf(connection));
        if (server->gate_ && !server->gate_(exchange->request, response)) {
            return Send(server, connection, response, false);
        }
        if (server->routes_->Waits(exchange->request)) {
            if (AnswerApart(server, connection, exchange)) return MHD_YES;
            response.Refuse(503, "too many answers are under way; try again shortly");
            response.headers.emplace_back("Retry-After", "1");
            return Send(server, connection, response, false);
        }
        server->routes_->Dispatch(exchange->request, response);
        return Send(server, connection, response, false);
    }
};

namespace {

ConnectionBounds BoundsOf(const HttpLimits& limits) {
    ConnectionBounds bounds = limits.bounds;
    bounds.cap = limits.connections;
    bounds.perAddress = limits.perClient;
    return bounds;
}

}  // namespace

HttpServer::HttpServer(HttpLimits limits)
    : limits_(limits), watch_(BoundsOf(limits), [](intptr_t key) {
          // Wakes the library's poll for the socket, which then reads an end and closes it.
          ::shutdown(static_cast<int>(key), SHUT_RDWR);
      }) {}

HttpServer::~HttpServer() {
    Stop();
}

bool HttpServer::Bind(const std::string& host, int port, std::string* error) {
    Stop();
    const std::string where = host + ":" + std::to_string(port);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
        *error = "cannot serve the live view on " + where + " (not an IPv4 address)";
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = "cannot serve the live view on " + where + ": " + std::strerror(errno);
        return false;
    }
    // Only SO_REUSEADDR, so that a restart need not wait out old connections; never
    // SO_REUSEPORT, with which a second program binds the same port unnoticed and takes a
    // share of the requests.
    int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 128) != 0) {
        ::close(fd);
        *error = "cannot serve the live view on " + where +
                 " (taken, or not an address of this machine)";
        return false;
    }
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    listenSocket_ = fd;
    port_ = ntohs(address.sin_port);
    return true;
}

bool HttpServer::Start(const HttpRoutes* routes, HttpGate gate,
                       std::vector<std::pair<std::string, std::string>> headers,
                       std::string* error) {
    if (listenSocket_ < 0 || daemon_) {
        *error = listenSocket_ < 0 ? "the live view is not bound" : "the live view already runs";
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(waitersMutex_);
        stopping_ = false;
    }
    routes_ = routes;
    gate_ = std::move(gate);
    headers_ = std::move(headers);
    watch_.Start(std::chrono::milliseconds(100));
    streams_.Start();
    const unsigned flags =
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ITC | MHD_ALLOW_SUSPEND_RESUME;
    daemon_ = MHD_start_daemon(
        flags, 0, nullptr, nullptr, &Callbacks::Answer, this, MHD_OPTION_LISTEN_SOCKET,
        static_cast<MHD_socket>(listenSocket_), MHD_OPTION_THREAD_POOL_SIZE, limits_.threads,
        // The caps are the watch's, which makes room for a newcomer by closing an
        // incomplete connection. The library's own limit (shared out among its threads)
        // refuses newcomers outright, so it is set well above: room for a whole crowd that
        // is shut down and not yet closed while the next one comes. No limit for one address
        // of the library's own: it would lock out every local client at once.
        MHD_OPTION_CONNECTION_LIMIT, 2 * limits_.connections + limits_.threads,
        MHD_OPTION_CONNECTION_TIMEOUT, limits_.idleSeconds,
        // The request line and headers must fit in a connection's memory, with room for
        // the library's own reading and for an answer's headers.
        MHD_OPTION_CONNECTION_MEMORY_LIMIT,
        static_cast<size_t>(limits_.targetBytes + limits_.headBytes + 8192),
        MHD_OPTION_NOTIFY_CONNECTION, &Callbacks::Notify, this, MHD_OPTION_URI_LOG_CALLBACK,
        &Callbacks::RequestLine, this, MHD_OPTION_NOTIFY_COMPLETED, &Callbacks::Completed, this,
        MHD_OPTION_END);
    if (!daemon_) {
        streams_.Stop();
        watch_.Stop();
        *error = "cannot start the live view's server";
        return false;
    }
    return true;
}

void HttpServer::Drain(std::chrono::milliseconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (daemon_ && answering_.load() > 0 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void HttpServer::Stop() {
    // The answers under way on threads of their own first: each resumes its connection,
    // and the library must not stop with one suspended.
    std::vector<std::unique_ptr<Waiter>> waiters;
    {
        std::lock_guard<std::mutex> lock(waitersMutex_);
        stopping_ = true;
        waiters.swap(waiters_);
    }
    for (auto& waiter : waiters) waiter->thread.join();
    streams_.Stop();
    if (daemon_) {
        // Closes the listening socket too.
        MHD_stop_daemon(daemon_);
        daemon_ = nullptr;
        listenSocket_ = -1;
    }
    watch_.Stop();
    if (listenSocket_ >= 0) {
        ::close(listenSocket_);
        listenSocket_ = -1;
    }
    port_ = 0;
}

}  // namespace orvane::tools::live
