// The accepting thread of one port: every connection gets a thread of its own, up to
// maxConnectionsPerPort at once; finished ones are joined as new ones come.
#include "sim/module_impl.h"

namespace orvane::sim {

namespace {

// Takes the finished connections of `kind` out of the list (all of them when `all`).
std::vector<std::shared_ptr<Connection>> TakeConnections(
    std::vector<std::shared_ptr<Connection>>& list, PortKind kind, bool all) {
    std::vector<std::shared_ptr<Connection>> taken;
    for (auto it = list.begin(); it != list.end();) {
        if ((*it)->kind == kind && (all || (*it)->finished)) {
            taken.push_back(std::move(*it));
            it = list.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

void JoinAll(const std::vector<std::shared_ptr<Connection>>& connections) {
    for (const auto& connection : connections) {
        if (connection->thread.joinable()) connection->thread.join();
    }
}

}  // namespace

void Module::Impl::AcceptLoop(SharedSocket* listener, PortKind kind) {
    while (!stopping) {
        std::vector<std::shared_ptr<Connection>> finished;
        {
            std::lock_guard<std::mutex> lock(mutex);
            finished = TakeConnections(connections, kind, false);
        }
        JoinAll(finished);

        const int ready = platform::WaitReadable(listener->handle(), 50);
        if (ready < 0) {
            // The listener broke (or Stop shut it down): do not spin on it.
            SleepUnlessStopping(50);
            continue;
        }
        if (ready == 0) continue;
        const platform::Socket s = platform::Accept(listener->handle());
        if (s < 0) continue;
        platform::SetNoDelay(s);

        std::lock_guard<std::mutex> lock(mutex);
        int live = 0;
        for (const auto& connection : connections) {
            if (connection->kind == kind && !connection->finished) ++live;
        }
        if (stopping || live >= options.maxConnectionsPerPort) {
            ++rejectedConnections;
            platform::CloseSocket(s);
            continue;
        }
        auto connection = std::make_shared<Connection>(s, kind, ++acceptCount);
        if (kind == PortKind::kCommand) {
            ++commandConnections;
        } else {
            ++dataConnections;
        }
        connections.push_back(connection);
        Connection* raw = connection.get();
        connection->thread = std::thread([this, raw, kind] {
            if (kind == PortKind::kCommand) {
                ServeCommands(*raw);
            } else {
                ServeData(*raw);
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                raw->finished = true;
            }
            changed.notify_all();
        });
        changed.notify_all();
    }

    listener->Close(false);
    std::vector<std::shared_ptr<Connection>> remaining;
    {
        std::lock_guard<std::mutex> lock(mutex);
        remaining = TakeConnections(connections, kind, true);
        for (const auto& connection : remaining) connection->socket.Shutdown();
    }
    JoinAll(remaining);
}

}  // namespace orvane::sim
