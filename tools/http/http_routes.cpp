/*
 * Keeps the table of routes and picks the handler for a request. Put stores or replaces a route;
 * Matching finds the candidates by path alone, and Find then chooses among them by method. Waits
 * and Dispatch both go through Find, so they agree on the route. The table has no lock, and
 * Matching and Find return pointers into it, so no route may be added while a request is being
 * looked up or answered.
 */
#include "tools/http/http_routes.h"

namespace orvane::tools::live {

std::string HttpRequest::Header(const std::string& name) const {
    auto found = headers.find(name);
    return found == headers.end() ? "" : found->second;
}

// An absent parameter and an empty one both give ""; Has tells them apart.
std::string HttpRequest::Query(const std::string& name) const {
    auto found = query.find(name);
    return found == query.end() ? "" : found->second;
}

void HttpResponse::Refuse(int code, const std::string& why) {
    status = code;
    Set("orvane-log live view: " + why + "\n", "text/plain; charset=utf-8");
}

void HttpRoutes::Add(const std::string& method, const std::string& path, HttpHandler handler) {
    Put(method, path, std::move(handler), false);
}

void HttpRoutes::AddWaiting(const std::string& method, const std::string& path,
                            HttpHandler handler) {
    Put(method, path, std::move(handler), true);
}

void HttpRoutes::AddWaiting(const std::string& method, const std::string& path, HttpHandler handler,
                            std::function<bool(const HttpRequest&)> waits) {
    Put(method, path, std::move(handler), true, std::move(waits));
}

void HttpRoutes::Put(const std::string& method, const std::string& path, HttpHandler handler,
                     bool waits, std::function<bool(const HttpRequest&)> waitsFor) {
    Route route;
    route.method = method;
    route.prefix = path.size() >= 2 && path.compare(path.size() - 2, 2, "/*") == 0;
    route.path = route.prefix ? path.substr(0, path.size() - 1) : path;
    route.waits = waits;
    route.waitsFor = std::move(waitsFor);
    route.handler = std::move(handler);
    for (Route& existing : routes_) {
        if (existing.method == route.method && existing.path == route.path &&
            existing.prefix == route.prefix) {
            existing = std::move(route);
            return;
        }
    }
    routes_.push_back(std::move(route));
}

std::vector<const HttpRoutes::Route*> HttpRoutes::Matching(const std::string& path) const {
    std::vector<const Route*> exact, longest;
    size_t longestLength = 0;
    for (const Route& route : routes_) {
        if (!route.prefix) {
            if (route.path == path) exact.push_back(&route);
            continue;
        }
        const bool below =
            path.size() > route.path.size() && path.compare(0, route.path.size(), route.path) == 0;
        if (!below || route.path.size() < longestLength) continue;
        if (route.path.size() > longestLength) longest.clear();
        longestLength = route.path.size();
        longest.push_back(&route);
    }
    return exact.empty() ? longest : exact;
}

const HttpRoutes::Route* HttpRoutes::Find(const HttpRequest& request) const {
    for (const Route* route : Matching(request.path)) {
        // HEAD is answered as GET (the server sends no body for it).
        if (route->method == request.method ||
            (request.method == "HEAD" && route->method == "GET")) {
            return route;
        }
    }
    return nullptr;
}

bool HttpRoutes::Waits(const HttpRequest& request) const {
    const Route* route = Find(request);
    // An empty waitsFor means that every request of a waiting route waits.
    return route && route->waits && (!route->waitsFor || route->waitsFor(request));
}

void HttpRoutes::Dispatch(const HttpRequest& request, HttpResponse& response) const {
    if (const Route* route = Find(request)) {
        route->handler(request, response);
        return;
    }
    // No route took the method, so the path alone now tells 404 from 405.
    const std::vector<const Route*> routes = Matching(request.path);
    if (routes.empty()) {
        response.Refuse(404, "no such page");
        return;
    }
    std::string allowed;
    for (const Route* route : routes) allowed += (allowed.empty() ? "" : ", ") + route->method;
    response.Refuse(405, "this path answers " + allowed + " only");
    response.headers.emplace_back("Allow", allowed);
}

}  // namespace orvane::tools::live
