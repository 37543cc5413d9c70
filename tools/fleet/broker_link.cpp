#include "tools/fleet/broker_link.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <algorithm>
#include <cstdlib>

namespace orvane::tools::fleet {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kFirstBackoff{250};
constexpr std::chrono::milliseconds kLastBackoff{4000};
// The longest the link's thread waits on the socket before it sends what was queued
// meanwhile: what a command's answer may wait at each end, at 200 short waits a second.
constexpr int kLoopMs = 5;
// QoS 0 messages are let go once this many messages wait before them.
constexpr size_t kMaxQueuedAtOnce = 64;

// The client library, set up once for the process before the first client.
void InitLibraryOnce() {
    static const int ignored = mosquitto_lib_init();
    (void)ignored;
}

// The properties of a message as the client library takes them; freed by the caller.
mosquitto_property* PropertiesOf(const BrokerMessage& message) {
    mosquitto_property* properties = nullptr;
    if (!message.correlation.empty()) {
        mosquitto_property_add_binary(&properties, MQTT_PROP_CORRELATION_DATA,
                                      message.correlation.data(),
                                      static_cast<uint16_t>(message.correlation.size()));
    }
    if (!message.responseTopic.empty()) {
        mosquitto_property_add_string(&properties, MQTT_PROP_RESPONSE_TOPIC,
                                      message.responseTopic.c_str());
    }
    for (const auto& pair : message.userProperties) {
        mosquitto_property_add_string_pair(&properties, MQTT_PROP_USER_PROPERTY, pair.first.c_str(),
                                           pair.second.c_str());
    }
    return properties;
}

BrokerMessage MessageOf(const mosquitto_message& in, const mosquitto_property* properties) {
    BrokerMessage message;
    message.topic = in.topic ? in.topic : "";
    if (in.payload && in.payloadlen > 0) {
        message.payload.assign(static_cast<const char*>(in.payload),
                               static_cast<size_t>(in.payloadlen));
    }
    message.qos = in.qos;
    message.retain = in.retain;
    char* text = nullptr;
    if (mosquitto_property_read_string(properties, MQTT_PROP_RESPONSE_TOPIC, &text, false)) {
        message.responseTopic = text;
        free(text);
    }
    void* data = nullptr;
    uint16_t length = 0;
    if (mosquitto_property_read_binary(properties, MQTT_PROP_CORRELATION_DATA, &data, &length,
                                       false)) {
        message.correlation.assign(static_cast<const char*>(data), length);
        free(data);
    }
    const mosquitto_property* at = properties;
    bool skip = false;
    char* name = nullptr;
    while ((at = mosquitto_property_read_string_pair(at, MQTT_PROP_USER_PROPERTY, &name, &text,
                                                     skip)) != nullptr) {
        message.userProperties.emplace_back(name, text);
        free(name);
        free(text);
        skip = true;
    }
    return message;
}

}  // namespace

struct LinkCallbacks {
    static void Connect(mosquitto*, void* self, int rc, int, const mosquitto_property*) {
        static_cast<BrokerLink*>(self)->Connected(rc);
    }
    static void Disconnect(mosquitto*, void* self, int, const mosquitto_property*) {
        static_cast<BrokerLink*>(self)->ConnectionLost();
    }
    static void Publish(mosquitto*, void* self, int mid, int, const mosquitto_property*) {
        static_cast<BrokerLink*>(self)->Acknowledged(mid);
    }
    static void Message(mosquitto*, void* self, const mosquitto_message* message,
                        const mosquitto_property* properties) {
        auto* link = static_cast<BrokerLink*>(self);
        if (link->handler_) link->handler_(MessageOf(*message, properties));
    }
};

BrokerLink::BrokerLink() = default;

BrokerLink::~BrokerLink() {
    Stop(std::chrono::milliseconds(0));
}

bool BrokerLink::Start(BrokerSettings settings, Handler handler, std::string* error) {
    InitLibraryOnce();
    settings_ = std::move(settings);
    handler_ = std::move(handler);
    if (!MakeClient(error)) return false;
    thread_ = std::thread([this] { Run(); });
    return true;
}

bool BrokerLink::MakeClient(std::string* error) {
    client_ = mosquitto_new(settings_.clientId.c_str(), true, this);
    if (!client_) {
        *error = "the MQTT client could not be made";
        return false;
    }
    mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    // Each command and answer is a small message of its own: sent at once, not held back
    // for the acknowledgement of the one before (Nagle's rule).
    mosquitto_int_option(client_, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_connect_v5_callback_set(client_, LinkCallbacks::Connect);
    mosquitto_disconnect_v5_callback_set(client_, LinkCallbacks::Disconnect);
    mosquitto_publish_v5_callback_set(client_, LinkCallbacks::Publish);
    mosquitto_message_v5_callback_set(client_, LinkCallbacks::Message);
    int rc = MOSQ_ERR_SUCCESS;
    if (!settings_.user.empty()) {
        rc = mosquitto_username_pw_set(
            client_, settings_.user.c_str(),
            settings_.password.empty() ? nullptr : settings_.password.c_str());
    }
    if (rc == MOSQ_ERR_SUCCESS && settings_.address.tls) {
        rc = mosquitto_tls_set(
            client_, settings_.caFile.empty() ? nullptr : settings_.caFile.c_str(),
            settings_.caFile.empty() ? "/etc/ssl/certs" : nullptr, nullptr, nullptr, nullptr);
    }
    if (rc == MOSQ_ERR_SUCCESS && !settings_.willTopic.empty()) {
        rc = mosquitto_will_set_v5(client_, settings_.willTopic.c_str(),
                                   static_cast<int>(settings_.willPayload.size()),
                                   settings_.willPayload.data(), 1, true, nullptr);
    }
    if (rc != MOSQ_ERR_SUCCESS) {
        *error = std::string("the MQTT client refused its settings: ") + mosquitto_strerror(rc);
        DropClient();
        return false;
    }
    return true;
}

void BrokerLink::DropClient() {
    if (client_) mosquitto_destroy(client_);
    client_ = nullptr;
    connecting_ = false;
}

void BrokerLink::Publish(BrokerMessage message) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A QoS 0 message is only of use now: without a broker, or behind a queue, it is let go
    // rather than crowd out what must arrive.
    if (message.qos == 0 && (!connected_ || queue_.size() >= kMaxQueuedAtOnce)) return;
    if (queue_.size() >= settings_.maxQueued) {
        queue_.pop_front();
        ++dropped_;
    }
    queue_.push_back(std::move(message));
}

void BrokerLink::SetRetained(const std::string& topic, const std::string& payload) {
    std::lock_guard<std::mutex> lock(mutex_);
    retainedTopic_ = topic;
    retainedPayload_ = payload;
    retainedDirty_ = true;
}

void BrokerLink::Stop(std::chrono::milliseconds bound) {
    if (!thread_.joinable()) return;
    stopBy_ = Clock::now() + bound;
    stopping_ = true;
    thread_.join();
}

void BrokerLink::TryConnect() {
    if (connecting_ || connected_ || Clock::now() < nextAttempt_) return;
    std::string ignored;
    if (!client_ && !MakeClient(&ignored)) {
        nextAttempt_ = Clock::now() + kLastBackoff;
        return;
    }
    const int rc =
        mosquitto_connect_bind_async(client_, settings_.address.host.c_str(),
                                     settings_.address.port, settings_.keepAliveSeconds, nullptr);
    if (rc != MOSQ_ERR_SUCCESS) {
        // Refused at once (nobody listens): a new client for the next try.
        DropClient();
        nextAttempt_ = Clock::now() + backoff_;
        backoff_ = std::min(backoff_ * 2, kLastBackoff);
        return;
    }
    connecting_ = true;
    connectingSince_ = Clock::now();
}

void BrokerLink::Connected(int reasonCode) {
    connecting_ = false;
    if (reasonCode != 0) {
        // Refused by the broker (a wrong password, an ACL): tried again later.
        ConnectionLost();
        return;
    }
    connected_ = true;
    ++connections_;
    backoff_ = kFirstBackoff;
    // Retain as published: a message's retain flag reaches the subscriber as its sender set
    // it (else a broker clears it on what it forwards at once), so that a retained command
    // is told from one meant for now.
    for (const std::string& topic : settings_.subscriptions) {
        mosquitto_subscribe_v5(client_, nullptr, topic.c_str(), 1, MQTT_SUB_OPT_RETAIN_AS_PUBLISHED,
                               nullptr);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    retainedDirty_ = !retainedTopic_.empty();
}

void BrokerLink::Acknowledged(int mid) {
    inFlight_.erase(mid);
}

// What was sent and not acknowledged goes back to the front of the queue, in the order it
// was sent, to be sent again on the next connection (the broker may have it: QoS 1 is at
// least once). The client is made anew, so that it resends nothing of its own.
void BrokerLink::ConnectionLost() {
    const bool was = connected_.exchange(false);
    (void)was;
    connecting_ = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = inFlight_.rbegin(); it != inFlight_.rend(); ++it) {
            if (it->second.retained) {
                retainedDirty_ = true;
                continue;
            }
            queue_.push_front(std::move(it->second.message));
        }
        while (queue_.size() > settings_.maxQueued) {
            queue_.pop_front();
            ++dropped_;
        }
    }
    inFlight_.clear();
    nextAttempt_ = Clock::now() + backoff_;
    backoff_ = std::min(backoff_ * 2, kLastBackoff);
    // Dropped after the client library's call returns (Run), not inside its callback.
}

BrokerLink::Sent BrokerLink::SendNow(const BrokerMessage& message, int* mid) {
    mosquitto_property* properties = PropertiesOf(message);
    const int rc = mosquitto_publish_v5(
        client_, mid, message.topic.c_str(), static_cast<int>(message.payload.size()),
        message.payload.data(), message.qos, message.retain, properties);
    mosquitto_property_free_all(&properties);
    if (rc == MOSQ_ERR_SUCCESS) return Sent::kSent;
    // A message that no broker would take (a topic with wildcards, a payload too large)
    // is dropped, so that it holds up nothing behind it.
    const bool connection = rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_CONN_LOST ||
                            rc == MOSQ_ERR_ERRNO || rc == MOSQ_ERR_NOMEM;
    return connection ? Sent::kLater : Sent::kRefused;
}

void BrokerLink::SendWaiting() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (retainedDirty_) {
        BrokerMessage state{retainedTopic_, retainedPayload_, 1, true, {}, {}, {}};
        retainedDirty_ = false;
        lock.unlock();
        int mid = 0;
        const Sent sent = SendNow(state, &mid);
        lock.lock();
        if (sent == Sent::kSent) inFlight_[mid] = {state, true};
        if (sent == Sent::kLater) {
            retainedDirty_ = true;
            return;
        }
    }
    while (!queue_.empty() && inFlight_.size() < settings_.maxInFlight) {
        BrokerMessage message = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        int mid = 0;
        const Sent sent = SendNow(message, &mid);
        lock.lock();
        if (sent == Sent::kRefused) {
            ++dropped_;
            continue;
        }
        if (sent == Sent::kLater) {
            queue_.push_front(std::move(message));
            return;
        }
        if (message.qos > 0) inFlight_[mid] = {std::move(message), false};
    }
}

bool BrokerLink::Drained() {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.empty() && !retainedDirty_ && inFlight_.empty();
}

void BrokerLink::Run() {
    nextAttempt_ = Clock::now();
    while (!stopping_ || (Clock::now() < stopBy_ && !Drained())) {
        TryConnect();
        if (!client_ || (!connecting_ && !connected_)) {
            if (client_ && !connecting_ && !connected_) DropClient();
            std::this_thread::sleep_for(std::chrono::milliseconds(kLoopMs));
            continue;
        }
        const int rc = mosquitto_loop(client_, kLoopMs, 1);
        // A broker that takes the connection and never answers it (stopped) is left after
        // two keep-alive periods, as a silent one is once connected.
        const bool unanswered =
            connecting_ &&
            Clock::now() - connectingSince_ > std::chrono::seconds(2 * settings_.keepAliveSeconds);
        if ((rc != MOSQ_ERR_SUCCESS || unanswered) && (connected_ || connecting_)) ConnectionLost();
        if (!connected_ && !connecting_) {
            DropClient();
            continue;
        }
        if (connected_) SendWaiting();
    }
    if (client_ && connected_) {
        mosquitto_disconnect_v5(client_, MQTT_RC_NORMAL_DISCONNECTION, nullptr);
        mosquitto_loop(client_, kLoopMs, 1);
    }
    connected_ = false;
    DropClient();
}

}  // namespace orvane::tools::fleet
