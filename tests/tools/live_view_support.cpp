/*
 * Drives a live-view run from outside: starts the tool as a child process, reads the view's
 * address from its stderr, sends requests to it and picks single values out of the answers by
 * regular expression. StartLiveRun comes first, since it fills the address that LiveGet and
 * InterruptAfterData use. Failures show up as gtest expectations or as -1 and "", not as
 * exceptions from the lookups.
 */
#include "live_view_support.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include <regex>

#include "live_http_client.h"
#include "support/test_support.h"

namespace orvane::test {

std::string FindProgram(const char* variable, const std::vector<std::string>& names) {
    // The variable's value is returned as it stands, without checking that such a file exists.
    if (const char* given = std::getenv(variable)) return given;
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        // Folders are the outer loop, so an earlier folder on the PATH wins over an earlier name.
        for (const std::string& name : names) {
            std::string candidate = folders.substr(start, end - start) + "/" + name;
            if (access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        start = end + 1;
    }
    return "";
}

bool ParseLiveUrl(const std::string& out, LiveUrl* url) {
    std::smatch match;
    // The closing newline keeps a half-printed line from matching, so a caller that polls never
    // gets a cut port or token. Without a token group, match[4] is empty.
    static const std::regex pattern(
        "Live view: http://([0-9.]+):([0-9]+)/(\\?token=([A-Za-z0-9._~-]+))?\n");
    if (!std::regex_search(out, match, pattern)) return false;
    url->host = match[1];
    url->port = std::stoi(match[2]);
    url->token = match[4];
    return true;
}

LiveAnswer LiveGet(const LiveUrl& url, const std::string& path,
                   const std::vector<std::string>& headers) {
    HttpRequest request;
    request.target = path;
    request.answerSeconds = 30;
    for (const std::string& line : headers) {
        const size_t colon = line.find(':');
        // Skips the colon and the one space after it, so each line must have the form "Name:
        // value".
        request.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
    }
    const HttpAnswer got = HttpExchange(url.host, url.port, request);
    LiveAnswer answer;
    answer.status = got.status;
    answer.body = got.body;
    answer.setCookie = got.Header("Set-Cookie");
    return answer;
}

double JsonNumberOf(const std::string& json, const std::string& key) {
    std::smatch match;
    std::regex pattern("\"" + key + "\":(-?[0-9.]+)");
    if (!std::regex_search(json, match, pattern)) return -1;
    return std::stod(match[1]);
}

std::string JsonTextOf(const std::string& json, const std::string& key) {
    std::smatch match;
    std::regex pattern("\"" + key + "\":\"([^\"]*)\"");
    if (!std::regex_search(json, match, pattern)) return "";
    return match[1];
}

double MetricOf(const std::string& metrics, const std::string& name) {
    std::smatch match;
    // The newline before the name keeps a longer metric name that ends the same way from matching.
    std::regex pattern("\n" + name + "\\{[^}]*\\} (-?[0-9.]+)\n");
    if (!std::regex_search(metrics, match, pattern)) return -1;
    return std::stod(match[1]);
}

LiveRun StartLiveRun(const std::vector<std::string>& args) {
    LiveRun run;
    run.tool = std::make_unique<ToolProcess>(args);
    EXPECT_TRUE(run.tool->started());
    // EXPECT rather than ASSERT, because gtest's fatal checks need a function returning void.
    EXPECT_TRUE(WaitFor([&] { return ParseLiveUrl(run.tool->Stderr(), &run.url); }, 60000))
        << run.tool->Stdout() << run.tool->Stderr();
    return run;
}

void InterruptAfterData(LiveRun& run, const std::string& token) {
    const std::string given = token.empty() ? run.url.token : token;
    std::vector<std::string> headers;
    if (!given.empty()) headers.push_back("Authorization: Bearer " + given);
    // A refused request or a missing key gives -1, which counts as "no samples yet" and is asked
    // again.
    EXPECT_TRUE(WaitFor(
        [&] { return JsonNumberOf(LiveGet(run.url, "/status", headers).body, "samples") > 0; },
        60000))
        << run.tool->Stdout();
    run.tool->Signal(SIGINT);
    ASSERT_TRUE(run.tool->Wait(60000));
    // 130 is 128 plus SIGINT's number 2, the shell's convention for a program ended by Ctrl-C.
    EXPECT_EQ(run.tool->exitCode(), 130) << run.tool->Stdout() << run.tool->Stderr();
}

}  // namespace orvane::test
