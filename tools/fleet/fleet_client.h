// The coordinator's side of the broker: it finds the services of a site from their
// retained states, and asks their commands, each answer matched by its correlation data.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tools/base/json.h"
#include "tools/fleet/broker_link.h"
#include "tools/fleet/broker_options.h"
#include "tools/fleet/clock_exchange.h"

namespace orvane::tools::fleet {

class FleetClient {
public:
    FleetClient() = default;
    ~FleetClient();
    FleetClient(const FleetClient&) = delete;
    FleetClient& operator=(const FleetClient&) = delete;

    // Connects to the broker of `options` and waits up to `waitMs` for it; false, with
    // why, when the options cannot work or no connection came.
    bool Connect(const BrokerOptions& options, int waitMs, std::string* error);
    // The services' states by host, as retained (and updated while connected).
    std::map<std::string, Json> States();
    // Asks `command` ("runs", "runs/ID/stop", ...) of `host` with `body`; the answer
    // {"status", "body"}, or {"status": 504, ...} when none came within `waitMs`.
    Json Ask(const std::string& host, const std::string& command, const std::string& body,
             const std::string& token, int waitMs);

    // `count` clock exchanges with `host`, one after the other; those that came back.
    std::vector<ClockExchange> MeasureClock(const std::string& host, const std::string& token,
                                            int count, int waitMs);

private:
    BrokerLink link_;
    std::string site_, replies_;
    std::mutex mutex_;  // guards what came
    std::map<std::string, Json> states_;
    std::map<std::string, std::string> answers_;  // by correlation data
    int asked_ = 0;
};

}  // namespace orvane::tools::fleet
