// A page in headless Chromium that a test drives as a person would, through the browser's
// DevTools protocol on a pair of pipes (--remote-debugging-pipe): scripts run in the page
// and give back their values, so that a test can click, wait and read what it shows.
#pragma once

#include <sys/types.h>
#include <string>

#include "tools/base/json.h"

namespace orvane::test {

class DevToolsPage {
public:
    // Starts `chromium` headless with a fresh profile in `profile` and opens `url` in a
    // window of `width` x `height`. ok() tells whether that worked; `log` gets its output.
    DevToolsPage(const std::string& chromium, const std::string& url, const std::string& profile,
                 const std::string& log, int width = 1000, int height = 800);
    // Closes the browser and waits for it.
    ~DevToolsPage();
    DevToolsPage(const DevToolsPage&) = delete;
    DevToolsPage& operator=(const DevToolsPage&) = delete;

    bool ok() const { return !session_.empty(); }
    // Runs `expression` in the page (a promise is awaited) and gives its value as JSON, or
    // null when it threw or no answer came within 30 s; `error` gets why.
    tools::Json Evaluate(const std::string& expression, std::string* error = nullptr);
    // The value of `expression` as text: a string as it is, anything else as JSON ("null"
    // when it failed).
    std::string Text(const std::string& expression);
    // Saves what the window shows as a PNG file; false when no picture came.
    bool Screenshot(const std::string& path);

private:
    // Sends a command and waits for its answer (events in between are passed over).
    tools::Json Call(const std::string& method, const tools::Json& params, bool inPage);

    pid_t pid_ = -1;
    int toBrowser_ = -1, fromBrowser_ = -1;
    std::string pending_;  // read, not yet taken
    std::string session_;
    int next_ = 1;
};

}  // namespace orvane::test
