// The seam between the run command and its live view: the run says what it is, then how far
// it got and how it ended; the view serves that until it is destroyed.
#pragma once

#include <memory>
#include <string>

#include "tools/live/live_run.h"
#include "tools/live/live_server.h"

namespace orvane::tools::live {

struct LiveViewOptions {
    std::string serve;  // "[ADDRESS:]PORT" as given to --serve
    std::string token;  // as given to --serve-token (or its environment variable); may be empty
};

// Empty when the options can be served, else what is wrong with them.
std::string LiveViewOptionsProblem(const LiveViewOptions& options);

class LiveView {
public:
    // Starts serving options that LiveViewOptionsProblem accepts; an address beyond loopback
    // gets a new token unless one is given. nullptr, with the reason, when it cannot.
    static std::unique_ptr<LiveView> Start(const LiveViewOptions& options,
                                           RunDescription description, std::string* error);
    ~LiveView();

    // The address to open: with the token when it was made here (a token the user gave is
    // not repeated on the screen).
    std::string Url() const;

    void Update(uint64_t samples, double elapsedSeconds) { run_.Update(samples, elapsedSeconds); }
    void End(uint64_t samples, double elapsedSeconds, const std::string& reason) {
        run_.End(samples, elapsedSeconds, reason);
    }

private:
    explicit LiveView(RunDescription description);

    LiveRun run_;
    LiveServer server_;
    ServeOptions options_;
    bool madeToken_ = false;
};

}  // namespace orvane::tools::live
