// The service probe's HTTP client: one request per connection over loopback, every wait
// bounded, the status and the body of the answer (read to the close).
#pragma once

#include <string>

namespace orvane::bench {

struct ProbeAnswer {
    int status = -1;  // -1: no answer within the time
    std::string body;
};

// Sends the request (a POST with its body as JSON) to host:port and reads the answer,
// waiting at most `seconds` in all.
ProbeAnswer ProbeRequest(const std::string& host, int port, const std::string& method,
                         const std::string& path, const std::string& body = "", int seconds = 120);

}  // namespace orvane::bench
