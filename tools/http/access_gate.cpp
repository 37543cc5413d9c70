#include "tools/http/access_gate.h"

#include "tools/http/access_token.h"
#include "tools/http/serve_address.h"

namespace orvane::tools::live {

std::string AccessProblem(const std::string& token, const HttpRequest& req, HttpResponse& res,
                          int* status) {
    if (token.empty()) {
        if (IsLoopbackHostHeader(req.Header("host"))) return "";
        *status = 403;
        return "answers only requests addressed to this machine";
    }
    const std::string given =
        TokenOfRequest(req.Header("authorization"), req.Header("cookie"), req.Query("token"));
    if (!TokensEqual(given, token)) {
        *status = 401;
        res.headers.emplace_back("WWW-Authenticate", "Bearer realm=\"orvane-log\"");
        return "this view needs its token: open the address that orvane-log printed";
    }
    // The page's own requests then carry the token as a cookie, out of sight of scripts.
    if (req.Has("token")) {
        res.headers.emplace_back("Set-Cookie",
                                 "orvane_token=" + token + "; Path=/; HttpOnly; SameSite=Strict");
    }
    return "";
}

std::vector<std::pair<std::string, std::string>> SafetyHeaders() {
    return {
        {"Content-Security-Policy",
         "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
         "img-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
        {"X-Content-Type-Options", "nosniff"},
        {"X-Frame-Options", "DENY"},
        {"Referrer-Policy", "no-referrer"},
        {"Cache-Control", "no-store"},
    };
}

}  // namespace orvane::tools::live
