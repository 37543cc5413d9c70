/*
 * Keeps one broker connection whose handler sorts what arrives into two maps: the hosts' states,
 * and answers keyed by correlation data. Ask publishes a command and then polls the answer map
 * until its own key turns up or the time is over. The handler runs on the link's thread and
 * callers on theirs, so both maps are touched only under mutex_. Connect comes first, since it
 * sets the site and the reply topic that Ask uses.
 */
#include "tools/fleet/fleet_client.h"

#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "tools/fleet/broker_settings.h"
#include "tools/fleet/fleet_topics.h"

namespace orvane::tools::fleet {

namespace {

bool WaitUntil(const std::function<bool()>& done, int waitMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (!done()) {
        // Tested after done(), so the condition is asked at least once even with a wait of 0.
        if (std::chrono::steady_clock::now() >= until) return false;
        // Short: the answer's wait is part of every command's round trip.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

FleetClient::~FleetClient() {
    // Joins the link's thread while the maps and the mutex still exist. Members are destroyed in
    // reverse order, so link_ alone would go last, after everything its handler writes to.
    link_.Stop(std::chrono::milliseconds(1000));
}

bool FleetClient::Connect(const BrokerOptions& options, int waitMs, std::string* error) {
    BrokerSettings settings;
    if (!SettingsFromOptions(options, &settings, error)) return false;
    site_ = options.site;
    // Keeps several coordinators apart: an MQTT broker closes the older connection when a second
    // one comes with the same client id, and the reply topic is built from this id too.
    const std::string id = std::to_string(getpid()) + "-" + std::to_string(std::random_device()());
    settings.clientId = "orvane-fleet-" + id;
    replies_ = "replies/coordinator/" + id;
    const std::string states = std::string(kTopicPrefix) + "/" + site_ + "/+/state";
    settings.subscriptions = {states, replies_};
    const auto take = [this](const BrokerMessage& message) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (message.topic == replies_) {
            answers_[message.correlation] = message.payload;
            return;
        }
        Json state;
        std::string ignored;
        if (Json::Parse(message.payload, &state, &ignored) && state.type() == Json::Type::kObject &&
            IsTopicLevel(state["host"].AsString())) {
            states_[state["host"].AsString()] = state;
        }
    };
    if (!link_.Start(settings, take, error)) return false;
    // RunFleet tells this failure from bad options by the words "no answer" at the start of the
    // text. Being connected does not yet mean that the retained states have come.
    if (!WaitUntil([this] { return link_.connected(); }, waitMs)) {
        *error = "no answer from the broker at " + settings.address.Url();
        return false;
    }
    return true;
}

std::map<std::string, Json> FleetClient::States() {
    std::lock_guard<std::mutex> lock(mutex_);
    return states_;
}

Json FleetClient::Ask(const std::string& host, const std::string& command, const std::string& body,
                      const std::string& token, int waitMs) {
    BrokerMessage message;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Counted under the lock because AskAll calls Ask from several threads, and two equal
        // numbers would mix up their answers.
        message.correlation = std::to_string(++asked_);
    }
    message.topic = CommandPrefix(TopicRoot(site_, host)) + command;
    message.payload = body;
    message.responseTopic = replies_;
    message.userProperties = {{"token", token}};
    // Copied before the message is moved away, as the wait below still needs it.
    const std::string correlation = message.correlation;
    link_.Publish(std::move(message));
    std::string text;
    const bool came = WaitUntil(
        [&] {
            std::lock_guard<std::mutex> lock(mutex_);
            const auto found = answers_.find(correlation);
            if (found == answers_.end()) return false;
            text = found->second;
            answers_.erase(found);
            return true;
        },
        waitMs);
    Json answer;
    std::string error;
    if (came && Json::Parse(text, &answer, &error)) return answer;
    answer = Json::Object();
    answer.Set("status", 504);
    Json why = Json::Object();
    why.Set("error", came ? "the answer is not JSON: " + error : "no answer from " + host);
    answer.Set("body", why);
    return answer;
}

std::vector<ClockExchange> FleetClient::MeasureClock(const std::string& host,
                                                     const std::string& token, int count,
                                                     int waitMs) {
    std::vector<ClockExchange> exchanges;
    for (int i = 0; i < count; ++i) {
        ClockExchange exchange;
        exchange.t1 = UtcNow();
        Json asked = Json::Object();
        asked.Set("t1", exchange.t1);
        const Json answer = Ask(host, "clock", asked.Write(), token, waitMs);
        // Taken when Ask returns, so the polling step in WaitUntil counts into the round trip and
        // widens the error bound a little.
        exchange.t4 = UtcNow();
        const Json& body = answer["body"];
        // A failed exchange is left out, so the result may be shorter than count, or empty.
        if (answer["status"].AsInteger() != 200 || body["t2"].IsNull() || body["t3"].IsNull())
            continue;
        exchange.t2 = body["t2"].AsNumber();
        exchange.t3 = body["t3"].AsNumber();
        exchanges.push_back(exchange);
    }
    return exchanges;
}

}  // namespace orvane::tools::fleet
