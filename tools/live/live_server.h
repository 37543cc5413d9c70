// The live view's HTTP server: the page, /status, /metrics and /traces of one run, served
// from a thread of its own while the run goes on. Only GET on these paths is answered;
// nothing is read from disk but the run's own sample files.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include <atomic>
#include <mutex>

#include "tools/live/run_description.h"
#include "tools/live/run_files.h"
#include "tools/live/serve_address.h"
#include "tools/run/run_state.h"

namespace httplib {
class Server;
}

namespace orvane::tools::live {

struct ServeOptions {
    ServeAddress address;
    // Asked of every request when not empty. Required for an address beyond loopback.
    std::string token;
};

class LiveServer {
public:
    explicit LiveServer(const LiveRun& live);
    ~LiveServer();
    LiveServer(const LiveServer&) = delete;
    LiveServer& operator=(const LiveServer&) = delete;

    // Listens; false, with the reason, when the address cannot be bound. Requests wait in the
    // queue until Serve.
    bool Bind(const ServeOptions& options, std::string* error);
    // Starts answering, about the run described.
    void Serve(RunDescription description);
    // The run's metadata as written at its end: /status tells its counts from now on.
    void Finish(const RunMetadata& final);
    // The port listened on (the one chosen when 0 was asked).
    int port() const { return port_; }
    // Stops serving and waits for the server's threads. Safe to call more than once.
    void Stop();

private:
    void Route();
    // When the view first saw the run ended, as ISO 8601 local time.
    std::string EndTime(const RunState& state);

    const LiveRun& live_;
    RunDescription description_;  // set before the server's threads start
    RunFileList files_;
    std::mutex endMutex_;  // guards the two below
    std::string endTime_;
    std::unique_ptr<RunMetadata> final_;
    ServeOptions options_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::atomic<bool> listenEnded_{false};
    int port_ = 0;
};

}  // namespace orvane::tools::live
