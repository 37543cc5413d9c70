// The rules every request to one of the tool's HTTP servers (the live view, the service)
// passes before it is routed: with a token, the token; without one, a Host header that names
// this machine. And the headers every answer carries.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/http/http_routes.h"

namespace orvane::tools::live {

// Empty when the request may be answered (a token given as a query parameter then comes
// back as a cookie, added to `response`); else why not, with the status in `*status` and
// the headers a refusal needs added to `response`.
std::string AccessProblem(const std::string& token, const HttpRequest& request,
                          HttpResponse& response, int* status);

// As AccessProblem, for a server whose clients send the token only as "Authorization:
// Bearer TOKEN": never as a cookie, which a browser sends to every server of the host
// whatever its port, nor in the query, which logs and histories keep; no answer sets one.
std::string HeaderTokenProblem(const std::string& token, const HttpRequest& request,
                               HttpResponse& response, int* status);

// The page runs only its own script and style, talks only to its own origin, is never
// framed, cached or named in a referrer (its URL may hold the token).
std::vector<std::pair<std::string, std::string>> SafetyHeaders();

}  // namespace orvane::tools::live
