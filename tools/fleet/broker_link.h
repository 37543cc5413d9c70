// One connection to the MQTT broker (MQTT 5), kept by a thread of its own: it connects
// (with a last will), subscribes, publishes what others hand it, and connects again after
// a loss, for as long as it runs. No other thread ever waits on the broker: Publish only
// queues, in a bounded queue that keeps the newest messages when the broker is away, and
// what was in flight when the connection went is sent again on the next one. The retained
// message (the service's state) is published again on every connection.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tools/fleet/broker_address.h"

struct mosquitto;

namespace orvane::tools::fleet {

struct BrokerMessage {
    std::string topic, payload;
    int qos = 1;
    bool retain = false;
    // MQTT 5 properties: the correlation data of an answer (bytes), and user properties.
    std::string correlation;
    std::vector<std::pair<std::string, std::string>> userProperties;
    // The answer goes to this topic (a request); empty for none.
    std::string responseTopic;
};

struct BrokerSettings {
    BrokerAddress address;
    std::string user, password, caFile;
    std::string clientId;
    std::string willTopic, willPayload;      // retained, QoS 1; empty topic: no will
    std::vector<std::string> subscriptions;  // QoS 1, subscribed on every connection
    int keepAliveSeconds = 5;
    size_t maxQueued = 10000;  // messages waiting for the broker, beyond which the oldest go
    size_t maxInFlight = 64;   // QoS 1 messages sent and not yet acknowledged
};

class BrokerLink {
public:
    // Called on the link's thread for each message of a subscription: it must not wait.
    using Handler = std::function<void(const BrokerMessage&)>;

    BrokerLink();
    ~BrokerLink();
    BrokerLink(const BrokerLink&) = delete;
    BrokerLink& operator=(const BrokerLink&) = delete;

    // Starts the thread, which connects as soon as it can; false, with the reason, only
    // for settings that the client library refuses (a CA file it cannot read). A broker
    // that is not there is tried again and again, every few seconds at most.
    bool Start(BrokerSettings settings, Handler handler, std::string* error);
    // Queues a message for the broker; any thread, never waits.
    void Publish(BrokerMessage message);
    // The retained message of `topic` (one only): published now when connected, and again
    // on every connection.
    void SetRetained(const std::string& topic, const std::string& payload);
    // Sends what still waits for at most `bound` (the retained message first), then
    // disconnects (without the will) and joins the thread. Safe to call again.
    void Stop(std::chrono::milliseconds bound);

    bool connected() const { return connected_.load(); }
    // Messages dropped since the start: from a full queue, or refused by the client
    // library (a topic no broker takes).
    uint64_t dropped() const { return dropped_.load(); }
    // Connections made since the start (1 after the first).
    uint64_t connections() const { return connections_.load(); }

private:
    struct Flight {
        BrokerMessage message;
        bool retained = false;
    };

    void Run();
    bool MakeClient(std::string* error);  // on the link's thread, or before it starts
    void DropClient();
    void TryConnect();
    void SendWaiting();
    enum class Sent { kSent, kLater, kRefused };
    Sent SendNow(const BrokerMessage& message, int* mid);
    void ConnectionLost();
    bool Drained();

    // The client library's callbacks, on the link's thread (broker_link.cpp).
    friend struct LinkCallbacks;
    void Connected(int reasonCode);
    void Acknowledged(int mid);

    BrokerSettings settings_;
    Handler handler_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> connected_{false};
    std::atomic<uint64_t> dropped_{0};
    std::atomic<uint64_t> connections_{0};
    std::chrono::steady_clock::time_point stopBy_;

    mutable std::mutex mutex_;  // guards the queue, the retained message and its flag
    std::deque<BrokerMessage> queue_;
    std::string retainedTopic_, retainedPayload_;
    bool retainedDirty_ = false;

    // The link's thread alone: the client, and what is in flight on it.
    mosquitto* client_ = nullptr;
    bool connecting_ = false;
    std::chrono::steady_clock::time_point connectingSince_;
    std::chrono::steady_clock::time_point nextAttempt_;
    std::chrono::milliseconds backoff_{250};
    std::map<int, Flight> inFlight_;
};

}  // namespace orvane::tools::fleet
