// orvane-log serve (and run --serve with several modules) as the tests start them: the
// address a process printed, and the service's API asked over HTTP.
#pragma once

#include <string>
#include <vector>

#include "live_http_client.h"
#include "tool_process.h"
#include "tools/base/json.h"

namespace orvane::test {

struct ServiceUrl {
    std::string host;
    int port = 0;
    std::string token;  // the printed address's, or that of the token file it names
};

// Waits until the process printed `label` followed by "http://HOST:PORT/" (and maybe
// "?token=..."), and gives that address; a failed test (port 0) when it did not in time.
// `before` is a text the address must follow in the output ("" for none).
// `fromStderr`: the address is on standard error (as run's are).
ServiceUrl WaitForUrl(ToolProcess& process, const std::string& label, std::string* before = nullptr,
                      bool fromStderr = false);

struct Reply {
    int status = -1;  // -1: no answer
    tools::Json body;
    std::string text;
};

// Asks the service, with its token unless `headers` hold an Authorization; a POST sends
// `body` as `type`.
Reply Call(const ServiceUrl& service, const std::string& method, const std::string& path,
           const std::string& body = "", const std::vector<HttpHeader>& headers = {},
           const std::string& type = "application/json");

}  // namespace orvane::test
