// Where the live view listens: "[ADDRESS:]PORT" from the command line, and whether that
// address keeps the view on this machine.
#pragma once

#include <string>

namespace orvane::tools::live {

struct ServeAddress {
    std::string host = "127.0.0.1";  // dotted IPv4
    int port = 0;                    // 0: any free port, told at start
};

// Parses "PORT", "ADDRESS:PORT" or "localhost:PORT" (ADDRESS dotted IPv4; without one the
// view listens on 127.0.0.1). False, with the reason in `error`, for anything else.
bool ParseServeAddress(const std::string& text, ServeAddress* address, std::string* error);

// "http://HOST:PORT/" for a browser: a view that listens on every address (0.0.0.0), which
// no browser opens, is shown at 127.0.0.1, where one on this machine reaches it.
std::string BrowserUrl(const std::string& host, int port);

// True for 127.0.0.0/8: only programs on this machine can reach the view.
bool IsLoopback(const std::string& host);

// True when a request's Host header names this machine ("127.x.y.z", "localhost" or
// "[::1]", with or without a port). A view without a token answers only such requests, so
// that a web site whose name is made to point at 127.0.0.1 cannot read it from a browser.
bool IsLoopbackHostHeader(const std::string& hostHeader);

}  // namespace orvane::tools::live
