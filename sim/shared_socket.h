// One accepted connection's socket, used by its serving thread (which receives on it and
// alone closes it) and by other threads that send on it or wake it up. Closing waits for
// sends in progress, so no thread ever uses a socket number that was closed and reused.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

#include "platform/programs.h"

namespace orvane::sim {

class SharedSocket {
public:
    explicit SharedSocket(platform::Socket s) : socket_(s) {}
    ~SharedSocket() { Close(false); }
    SharedSocket(const SharedSocket&) = delete;
    SharedSocket& operator=(const SharedSocket&) = delete;

    // For the serving thread's own polls and receives.
    platform::Socket handle() const { return socket_; }

    // Sends all bytes from any thread. While the connection takes no bytes, `giveUp` is
    // asked every 50 ms whether to abandon the rest. False when the connection failed, was
    // closed, or the send was given up.
    bool SendAll(const void* data, size_t size, const std::function<bool()>& giveUp = nullptr);

    // Shuts both directions down (from any thread): receives and sends in progress return.
    void Shutdown();

    // Closes the socket, orderly or with a reset; waits for sends in progress (shutting
    // the connection down first when there are any). Idempotent.
    void Close(bool abortive);

private:
    std::mutex mutex_;
    std::condition_variable idle_;
    platform::Socket socket_;
    int senders_ = 0;
    bool closed_ = false;
};

}  // namespace orvane::sim
