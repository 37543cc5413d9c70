/*
 * Gathers what the fleet's services publish on the broker into batches for the catalog. Start
 * subscribes to the state and run topics of all sites and hosts; the link hands each message to
 * Received, which drops those of services not in the map and adds run ids and clock reports to
 * pending_. Take waits for such news and empties both. The mutex guards pending_, and arrived_
 * wakes the waiting Take.
 */
#include "tools/catalog/broker_intake.h"

#include <chrono>
#include <cstdio>

#include "tools/fleet/fleet_topics.h"

namespace orvane::tools::catalog {

namespace {

// The levels of a topic.
std::vector<std::string> Levels(const std::string& topic) {
    // Empty levels are kept, so positions stay fixed: "a//b" gives "a", "" and "b", and an empty
    // topic gives one empty level.
    std::vector<std::string> levels;
    size_t start = 0;
    for (size_t slash = topic.find('/'); slash != std::string::npos;
         slash = topic.find('/', start)) {
        levels.push_back(topic.substr(start, slash - start));
        start = slash + 1;
    }
    levels.push_back(topic.substr(start));
    return levels;
}

bool IsRunEvent(const std::string& event) {
    return event == "started" || event == "file" || event == "marker" || event == "loss" ||
           event == "ended";
}

// The clock a message reports, when chrony kept it.
bool ClockOf(const Json& message, const std::string& service, ClockReport* clock) {
    const Json& reported = message["clock"];
    // A missing member reads as null, so a message without a clock, or one that is not an object,
    // ends here with false.
    if (reported["discipline"].AsString() != "chrony" ||
        reported["offset"].type() != Json::Type::kNumber) {
        return false;
    }
    char measured[40];
    std::snprintf(measured, sizeof measured, "%.6f", message["time"].AsNumber());
    clock->service = service;
    clock->measured = measured;
    clock->source = "chrony " + reported["source"].AsString();
    clock->offset = reported["offset"].AsNumber();
    clock->error = reported["error"].AsNumber();
    return true;
}

}  // namespace

bool BrokerIntake::Start(fleet::BrokerSettings settings,
                         std::map<std::string, std::string> services, std::string* error) {
    // Set before the link starts, because Received reads the map without taking the lock.
    services_ = std::move(services);
    const std::string prefix = std::string(fleet::kTopicPrefix) + "/";
    settings.subscriptions = {prefix + "+/+/state", prefix + "+/+/runs/+/+"};
    return link_.Start(
        std::move(settings), [this](const fleet::BrokerMessage& m) { Received(m); }, error);
}

void BrokerIntake::Received(const fleet::BrokerMessage& message) {
    // orvane/v1/SITE/HOST/state or orvane/v1/SITE/HOST/runs/ID/EVENT
    const std::vector<std::string> levels = Levels(message.topic);
    if (levels.size() < 5) return;
    // Levels 2 and 3 are the site and the host, so the map's keys must have the form "SITE/HOST".
    const auto service = services_.find(levels[2] + "/" + levels[3]);
    if (service == services_.end()) return;
    const bool state = levels.size() == 5 && levels[4] == "state";
    const bool event = levels.size() == 7 && levels[4] == "runs" && IsRunEvent(levels[6]);
    if (!state && !event) return;
    Json body;
    std::string problem;
    const bool parsed = Json::Parse(message.payload, &body, &problem);
    ClockReport clock;
    std::lock_guard<std::mutex> lock(mutex_);
    // The topic alone names the run, so an event counts even when its payload is not JSON; only
    // the clock report needs the parsed body.
    if (event) {
        pending_.runs.emplace(service->second, levels[5]);
        ++pending_.events;
    }
    if (parsed && ClockOf(body, service->second, &clock)) pending_.clocks.push_back(clock);
    arrived_.notify_one();
}

IntakeBatch BrokerIntake::Take(int waitMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    const uint64_t connections = link_.connections();
    // The condition is tested before the first wait, so news that came between two calls is
    // returned at once.
    arrived_.wait_for(lock, std::chrono::milliseconds(waitMs), [&] {
        return !pending_.runs.empty() || !pending_.clocks.empty() ||
               link_.connections() != connectionsSeen_;
    });
    IntakeBatch batch;
    batch.runs.swap(pending_.runs);
    batch.clocks.swap(pending_.clocks);
    batch.events = pending_.events;
    batch.reconnected = connections != connectionsSeen_ || link_.connections() != connections;
    connectionsSeen_ = link_.connections();
    return batch;
}

void BrokerIntake::Stop() {
    link_.Stop(std::chrono::milliseconds(2000));
}

}  // namespace orvane::tools::catalog
