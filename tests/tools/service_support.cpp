/*
 * Finds the address a started process prints and asks the service there over HTTP. WaitForUrl
 * polls the process's output until a pattern matches and fills a ServiceUrl; Call takes that and
 * turns one exchange into a Reply.
 */
#include "service_support.h"

#include <gtest/gtest.h>

#include <regex>

#include "support/test_support.h"

namespace orvane::test {

ServiceUrl WaitForUrl(ToolProcess& process, const std::string& label, std::string* before,
                      bool fromStderr) {
    // The empty group used without a "before" text keeps the numbering fixed: host is 2, port 3
    // and token 5 either way. Both texts are read as regex source.
    const std::regex printed((before ? "(" + *before + ")[\\s\\S]*" : std::string("()")) + label +
                             "http://([0-9.]+):([0-9]+)/(\\?token=([^ \\n]+))?");
    std::string out;  // what `match` points into
    std::smatch match;
    const bool found = WaitFor(
        [&] {
            out = fromStderr ? process.Stderr() : process.Stdout();
            return std::regex_search(out, match, printed);
        },
        30000);
    EXPECT_TRUE(found) << out << process.Stderr();
    ServiceUrl url;
    if (!found) return url;
    if (before) *before = match[1];
    url.host = match[2];
    url.port = std::stoi(match[3]);
    url.token = match[5];
    return url;
}

Reply Call(const ServiceUrl& service, const std::string& method, const std::string& path,
           const std::string& body, const std::vector<HttpHeader>& headers,
           const std::string& type) {
    HttpRequest request;
    request.method = method;
    request.target = path;
    request.headers = headers;
    if (method != "GET") {
        request.body = body;
        request.type = type;
    }
    const HttpAnswer answer = HttpExchange(service.host, service.port, request);
    Reply reply;
    if (answer.status < 0) return reply;
    reply.status = answer.status;
    reply.text = answer.body;
    std::string ignored;
    // The parse outcome is dropped, so an answer that is not JSON still returns its status and raw
    // text.
    tools::Json::Parse(answer.body, &reply.body, &ignored);
    return reply;
}

}  // namespace orvane::test
