/*
 * Finds the address a started tool printed and sends HTTP requests to it. WaitForUrl polls the
 * process's output until a regular expression matches, then takes host, port and token from its
 * groups. The ServiceUrl it returns goes into Call, which adds the token and turns the answer into
 * a Reply.
 */
#include "service_support.h"

#include <gtest/gtest.h>

#include <regex>

#include "support/test_support.h"

namespace orvane::test {

ServiceUrl WaitForUrl(ToolProcess& process, const std::string& label, std::string* before,
                      bool fromStderr) {
    // The address, with the token in its query (a run's views), or followed by the file
    // that keeps it (the service).
    const std::regex printed((before ? "(" + *before + ")[\\s\\S]*" : std::string("()")) + label +
                             "http://([0-9.]+):([0-9]+)/(\\?token=([^ \\n]+))?( \\(token in "
                             "([^;\\n]+);)?");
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
    // `before` goes into the pattern as a regular expression and comes back as the text it
    // matched.
    if (before) *before = match[1];
    url.host = match[2];
    url.port = std::stoi(match[3]);
    url.token = match[5];
    if (match[7].matched) {
        // A newline left at the end would become part of the Authorization header.
        std::string token = ReadFile(match[7]);
        while (!token.empty() && token.back() == '\n') token.pop_back();
        url.token = token;
    }
    return url;
}

Reply Call(const ServiceUrl& service, const std::string& method, const std::string& path,
           const std::string& body, const std::vector<HttpHeader>& headers,
           const std::string& type) {
    HttpRequest request;
    request.method = method;
    request.target = path;
    request.headers = headers;
    // The service's token goes with every call that brings no credential of its own.
    bool authorized = false;
    for (const HttpHeader& header : headers)
        authorized = authorized || header.first == "Authorization";
    if (!service.token.empty() && !authorized)
        request.headers.emplace_back("Authorization", "Bearer " + service.token);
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
    // An answer that is not JSON fails nothing here: status and text are already set.
    tools::Json::Parse(answer.body, &reply.body, &ignored);
    return reply;
}

}  // namespace orvane::test
