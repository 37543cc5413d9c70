/*
 * Keeps a record of each open connection and shuts down those that exceed their time or number.
 * The server's events move a record from idle through reading, handling and answering back to
 * idle. Opened enforces the counts at once, while Check, run periodically by Start's thread,
 * enforces the deadlines and thins out idle connections. One mutex guards the records; shutDown_
 * runs with it held, so that callback must not call back into the watch. A record that was shut
 * stays, marked, until Closed erases it.
 */
#include "tools/http/connection_watch.h"

#include <algorithm>

#include "tools/http/serve_address.h"

namespace orvane::tools::live {

ConnectionWatch::ConnectionWatch(ConnectionBounds bounds, std::function<void(intptr_t)> shutDown)
    : bounds_(bounds), shutDown_(std::move(shutDown)) {}

ConnectionWatch::~ConnectionWatch() {
    Stop();
}

// Stops an earlier thread first, as assigning to a std::thread that is still joinable ends the
// program.
void ConnectionWatch::Start(std::chrono::milliseconds period) {
    Stop();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = false;
    }
    thread_ = std::thread([this, period] {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stopping_) {
            wake_.wait_for(lock, period);
            if (stopping_) break;
            // Check takes the same mutex, which is not recursive, so it has to be free during the
            // call.
            lock.unlock();
            Check(Clock::now());
            lock.lock();
        }
    });
}

void ConnectionWatch::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Joined with the mutex free, since the thread needs it to see stopping_ and leave its loop.
    if (thread_.joinable()) thread_.join();
}

void ConnectionWatch::Opened(intptr_t key, const std::string& address) {
    std::lock_guard<std::mutex> lock(mutex_);
    connections_[key] = Connection{Clock::now(), address};
    size_t open = 0, fromAddress = 0;
    for (const auto& [other, connection] : connections_) {
        if (connection.shut) continue;
        ++open;
        if (connection.address == address && Incomplete(connection)) ++fromAddress;
    }
    // Every program of this machine comes from loopback: there the cap of one address
    // would let one of them push out the others' requests as fast as it reconnects, so
    // only the total cap holds.
    if (!address.empty() && !IsLoopback(address) && fromAddress > bounds_.perAddress &&
        CloseOldestIncomplete(key, address)) {
        // The one just shut was counted in open: with 513 open this gives 512, so the default
        // total cap does not shut a second.
        --open;
    }
    // The cap can be exceeded: when every other connection is being handled or answered, none is
    // shut and the newcomer stays.
    if (open > bounds_.cap) CloseOldestIncomplete(key, "");
}

bool ConnectionWatch::Incomplete(const Connection& connection) {
    return !connection.shut && !connection.handling && !connection.answering;
}

bool ConnectionWatch::CloseOldestIncomplete(intptr_t spared, const std::string& address) {
    auto oldest = connections_.end();
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
        if (it->first == spared || !Incomplete(it->second)) continue;
        if (!address.empty() && it->second.address != address) continue;
        if (oldest == connections_.end() || it->second.since < oldest->second.since) oldest = it;
    }
    if (oldest == connections_.end()) return false;
    oldest->second.shut = true;
    shutDown_(oldest->first);
    return true;
}

void ConnectionWatch::RequestBegun(intptr_t key) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = connections_.find(key);
    // Leaves since alone: the deadline runs on from the opening or the last answer, however late
    // the request line comes.
    if (found != connections_.end()) found->second.inRequest = true;
}

void ConnectionWatch::Handling(intptr_t key) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = connections_.find(key);
    if (found == connections_.end()) return;
    found->second.inRequest = false;
    found->second.handling = true;
}

void ConnectionWatch::Answered(intptr_t key) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = connections_.find(key);
    if (found == connections_.end()) return;
    found->second.inRequest = false;
    found->second.handling = false;
    found->second.answering = true;
    // Starts the time for sending, so that the time spent on working out the answer does not count
    // against it.
    found->second.since = Clock::now();
}

void ConnectionWatch::Finished(intptr_t key) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = connections_.find(key);
    if (found == connections_.end()) return;
    found->second.inRequest = false;
    found->second.handling = false;
    found->second.answering = false;
    found->second.since = Clock::now();
}

void ConnectionWatch::Closed(intptr_t key) {
    std::lock_guard<std::mutex> lock(mutex_);
    connections_.erase(key);
}

// Includes connections that were shut down but not yet reported through Closed.
size_t ConnectionWatch::open() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_.size();
}

std::vector<intptr_t> ConnectionWatch::Check(Clock::time_point now) {
    // Shut down under the lock: a connection is not closed (and its key not reused) until
    // Closed, which waits for it.
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<intptr_t> shut;
    auto end = [&](intptr_t key, Connection& connection) {
        connection.shut = true;
        shutDown_(key);
        shut.push_back(key);
    };
    size_t live = 0;
    std::vector<std::pair<Clock::time_point, intptr_t>> idle;
    for (auto& [key, connection] : connections_) {
        if (connection.shut) continue;
        if (connection.handling) {
            ++live;
            continue;
        }
        const auto age = now - connection.since;
        if (connection.answering ? age > bounds_.answer : age > bounds_.request) {
            end(key, connection);
            continue;
        }
        ++live;
        if (!connection.inRequest && !connection.answering && age >= bounds_.idleGrace)
            idle.emplace_back(connection.since, key);
    }
    // With the default bounds, 400 live with 200 of them idle long enough shuts 144 to reach 256;
    // with only 100 such, 300 remain.
    if (live > bounds_.highWater) {
        // Room for new clients: the connections that wait longest without a request go first.
        std::sort(idle.begin(), idle.end());
        for (const auto& [since, key] : idle) {
            if (live <= bounds_.lowWater) break;
            end(key, connections_[key]);
            --live;
        }
    }
    return shut;
}

}  // namespace orvane::tools::live
