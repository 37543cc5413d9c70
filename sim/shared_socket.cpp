/*
 * A send registers in senders_ under the lock but transmits without it, so Shutdown and Close can
 * get in meanwhile. Close sets closed_ first, which turns new sends away, and then waits for the
 * registered ones before it releases the socket.
 */
#include "sim/shared_socket.h"

namespace orvane::sim {

bool SharedSocket::SendAll(const void* data, size_t size, const std::function<bool()>& giveUp) {
    platform::Socket s;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) return false;
        ++senders_;
        s = socket_;
    }
    const char* bytes = static_cast<const char*>(data);
    bool ok = true;
    while (size > 0) {
        const int piece = size > (1u << 20) ? (1 << 20) : static_cast<int>(size);
        const int sent = platform::SendWithin(s, bytes, piece, 50);
        if (sent < 0) {
            ok = false;
            break;
        }
        // Without progress and without a reason to give up, the loop retries the same bytes.
        if (sent == 0 && giveUp && giveUp()) {
            ok = false;
            break;
        }
        bytes += sent;
        size -= static_cast<size_t>(sent);
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        --senders_;
    }
    idle_.notify_all();
    return ok;
}

void SharedSocket::Shutdown() {
    // The lock keeps Close from releasing the socket between the check and the call.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!closed_) platform::Shutdown(socket_);
}

void SharedSocket::Close(bool abortive) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (closed_) return;
    closed_ = true;
    if (senders_ > 0) {
        platform::Shutdown(socket_);
        idle_.wait(lock, [this] { return senders_ == 0; });
    }
    if (abortive) {
        platform::AbortiveClose(socket_);
    } else {
        platform::CloseSocket(socket_);
    }
}

}  // namespace orvane::sim
