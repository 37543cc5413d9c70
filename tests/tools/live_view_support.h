// A run of orvane-log with its live view, as the live view's tests start it: the address it
// printed, and requests to it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tool_process.h"

namespace orvane::test {

struct LiveUrl {
    std::string host;
    int port = 0;
    std::string token;  // empty when the printed address holds none
};

// The address after "Live view: " in the tool's output, once it is there.
bool ParseLiveUrl(const std::string& out, LiveUrl* url);

struct LiveAnswer {
    int status = -1;  // -1: no answer
    std::string body;
    std::string setCookie;
};

// GET `path` from the view; `headers` as "Name: value" lines.
LiveAnswer LiveGet(const LiveUrl& url, const std::string& path,
                   const std::vector<std::string>& headers = {});

// The number after `"key":` in a JSON text, or -1.
double JsonNumberOf(const std::string& json, const std::string& key);
// The text of `"key":"..."` in a JSON text (no escapes), or "".
std::string JsonTextOf(const std::string& json, const std::string& key);
// The value of a metric line "name{...} value", or -1.
double MetricOf(const std::string& metrics, const std::string& name);

// Starts a run with `args` and waits for its live view's address; the process and the
// address, or a failed test.
struct LiveRun {
    std::unique_ptr<ToolProcess> tool;
    LiveUrl url;
};
LiveRun StartLiveRun(const std::vector<std::string>& args);

// The program named by the environment variable `variable`, else the first of `names`
// found on the PATH; "" when none is there.
std::string FindProgram(const char* variable, const std::vector<std::string>& names);

// Once samples have come (as /status tells, asked with `token` or the printed one), ends
// the run with Ctrl-C and expects it to end well.
void InterruptAfterData(LiveRun& run, const std::string& token = "");

}  // namespace orvane::test
