#include "tools/http/access_gate.h"

#include "tools/http/access_token.h"
#include "tools/http/serve_address.h"

namespace orvane::tools::live {

namespace {

// Without a token: only requests that name this machine.
std::string HostProblem(const HttpRequest& req, int* status) {
    if (IsLoopbackHostHeader(req.Header("host"))) return "";
    *status = 403;
    return "answers only requests addressed to this machine";
}

std::string WrongToken(HttpResponse& res, int* status, const char* how) {
    *status = 401;
    res.headers.emplace_back("WWW-Authenticate", "Bearer realm=\"orvane-log\"");
    return how;
}

}  // namespace

std::string HeaderTokenProblem(const std::string& token, const HttpRequest& req, HttpResponse& res,
                               int* status) {
    if (token.empty()) return HostProblem(req, status);
    if (!TokensEqual(TokenOfRequest(req.Header("authorization"), "", ""), token)) {
        return WrongToken(res, status,
                          "this service needs its token, sent as \"Authorization: Bearer TOKEN\" "
                          "(the token is in the file that orvane-log serve printed)");
    }
    return "";
}

std::string AccessProblem(const std::string& token, const HttpRequest& req, HttpResponse& res,
                          int* status) {
    if (token.empty()) return HostProblem(req, status);
    const std::string given =
        TokenOfRequest(req.Header("authorization"), req.Header("cookie"), req.Query("token"));
    if (!TokensEqual(given, token)) {
        return WrongToken(res, status,
                          "this view needs its token: open the address that orvane-log printed");
    }
    // The page's own requests then carry the token as a cookie, out of sight of scripts.
    if (req.Has("token")) {
        res.headers.emplace_back("Set-Cookie",
                                 "orvane_token=" + token + "; Path=/; HttpOnly; SameSite=Strict");
    }
    return "";
}

// Pictures may come from the page's own memory (blob:): the service's page fetches its
// traces with the token in a header, which an image's own request cannot carry.
std::vector<std::pair<std::string, std::string>> SafetyHeaders() {
    return {
        {"Content-Security-Policy",
         "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
         "img-src 'self' blob:; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
        {"X-Content-Type-Options", "nosniff"},
        {"X-Frame-Options", "DENY"},
        {"Referrer-Policy", "no-referrer"},
        {"Cache-Control", "no-store"},
    };
}

}  // namespace orvane::tools::live
