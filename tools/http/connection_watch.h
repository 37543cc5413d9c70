// Bounds on the live view's connections that its HTTP library leaves open: a deadline for
// a whole request (from the connection's start, or the end of its previous answer, until the
// request has been read), a deadline for sending an answer, and room kept for new clients
// when many connections sit idle. A connection past its bound is shut down, which its
// owner then sees as a closed connection and frees. The time between a request read and its
// answer is the server's own (a run that starts or stops waits on its modules, with bounds
// of their own), so no client bound runs then.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvane::tools::live {

struct ConnectionBounds {
    std::chrono::milliseconds request{5000};    // to read one whole request
    std::chrono::milliseconds answer{30000};    // to send one answer
    size_t highWater = 384;                     // more open: idle ones are closed...
    size_t lowWater = 256;                      // ...oldest first, down to this many...
    std::chrono::milliseconds idleGrace{1000};  // ...once idle this long (a newcomer has
                                                // yet to send its request)
    // Open at once, from all clients, and incomplete at once from one address beyond
    // loopback (idle, or still sending its request): a connection beyond either closes the
    // oldest incomplete one (of that address for the second), never one whose request is
    // being answered. So a crowd from one address, even the loopback one that every local
    // client shares, only makes room for each newcomer, and a whole request is answered.
    size_t cap = 512;
    size_t perAddress = 32;
};

class ConnectionWatch {
public:
    using Clock = std::chrono::steady_clock;
    // `shutDown` ends a connection by its key (it must stay valid until Closed).
    ConnectionWatch(ConnectionBounds bounds, std::function<void(intptr_t)> shutDown);
    ~ConnectionWatch();
    ConnectionWatch(const ConnectionWatch&) = delete;
    ConnectionWatch& operator=(const ConnectionWatch&) = delete;

    // Checks every `period` from a thread of its own until Stop.
    void Start(std::chrono::milliseconds period);
    void Stop();

    // The events of a connection, by a key that stays the same while it is open; `address`
    // is where it comes from. An opening beyond the caps closes another (see the bounds).
    void Opened(intptr_t key, const std::string& address = "");
    void RequestBegun(intptr_t key);  // its request line has come
    void Handling(intptr_t key);      // its request was read and is being answered
    void Answered(intptr_t key);      // its request was read and an answer is on its way
    void Finished(intptr_t key);      // the answer was sent: the next request's time begins
    void Closed(intptr_t key);

    // Shuts down what is past its bounds at `now`; the keys shut down. Start's thread calls
    // this; a test may call it with a time of its own.
    std::vector<intptr_t> Check(Clock::time_point now);
    size_t open() const;

private:
    struct Connection {
        Clock::time_point since;  // of its current request or answer
        std::string address;
        bool inRequest = false;  // a request line has come and no answer yet
        bool handling = false;   // the server works out the answer
        bool answering = false;  // an answer is being sent
        bool shut = false;       // already shut down
    };

    // Whether the connection waits on its client: idle or sending its request.
    static bool Incomplete(const Connection& connection);
    // Shuts down the oldest incomplete connection other than `spared` (of `address` when
    // not empty); false when there is none. With the lock held.
    bool CloseOldestIncomplete(intptr_t spared, const std::string& address);

    ConnectionBounds bounds_;
    std::function<void(intptr_t)> shutDown_;
    mutable std::mutex mutex_;
    std::map<intptr_t, Connection> connections_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace orvane::tools::live
