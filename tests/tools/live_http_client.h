// The tests' own HTTP/1.1 client: one request per connection, every wait bounded. It is
// built with the tests, so a sanitizer sees all it does; a client library built without
// one hides its own synchronisation (a lazily made static shared by two client threads
// reads as a race in the tests).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace orvane::test {

// A header of a request, as a name and a value.
using HttpHeader = std::pair<std::string, std::string>;

struct HttpAnswer {
    int status = -1;  // -1: no whole answer within the time
    std::string body;
    std::vector<HttpHeader> headers;  // as the server sent them
    // The value of the first header named `name` (in any case), or "".
    std::string Header(const std::string& name) const;
};

struct HttpRequest {
    std::string method = "GET";
    std::string target = "/";         // path and query
    std::vector<HttpHeader> headers;  // a "Host" here replaces the client's own
    std::string body;                 // sent with its Content-Length unless the method is GET
    std::string type;                 // the body's Content-Type; "" for none
    int connectSeconds = 10;
    int answerSeconds = 60;  // for the whole answer, from the request's sending
};

// Sends `request` to `host`:`port` (0.0.0.0 is reached through the loopback) and reads
// the answer, whether sized, chunked or ended by the close.
HttpAnswer HttpExchange(const std::string& host, int port, const HttpRequest& request);

// `text` encoded for a query's value (RFC 3986's unreserved characters kept).
std::string EncodeQueryValue(const std::string& text);

}  // namespace orvane::test
