// The answers of an HTTP server that are sent as they are made (HttpStreamBody): each is
// asked for bytes whenever its client can take more; while it has nothing to send, its
// connection is held back (suspended) and a thread of this object's asks every few
// milliseconds whether it has something now, and lets it go on when it has. No thread ever
// waits on a stream's client: a client that stops reading only stops being asked.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "tools/http/http_routes.h"

struct MHD_Connection;
struct MHD_Response;

namespace orvane::tools::live {

class HttpStreams {
public:
    HttpStreams() = default;
    ~HttpStreams();
    HttpStreams(const HttpStreams&) = delete;
    HttpStreams& operator=(const HttpStreams&) = delete;

    // Starts the thread that lets held streams go on.
    void Start();
    // The library's response for a stream answer on `connection`; null when none can be made.
    MHD_Response* Respond(MHD_Connection* connection, std::shared_ptr<HttpStreamBody> body);
    // Ends every stream, before the library's daemon stops: no stream is held back any more
    // (the library must not stop with a connection held), and each ends at its next call.
    void Stop();

private:
    struct Slot;
    static long Read(void* cls, uint64_t position, char* out, size_t max);
    static void Free(void* cls);
    void Pump();

    std::mutex mutex_;  // guards everything below, and the slots' flags
    std::condition_variable wake_;
    std::set<Slot*> slots_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace orvane::tools::live
