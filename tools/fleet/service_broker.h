// The service on the broker (orvane-log serve --broker): its retained state, its runs'
// events and the commands it takes, on a connection of its own. The runs never wait on
// it: it looks at the registry a few times a second from a thread of its own, and what it
// publishes is queued (BrokerLink). Destroying it publishes what the last look finds (the
// ended runs), then the state "offline", within a few seconds, and disconnects.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/fleet/broker_link.h"
#include "tools/fleet/broker_options.h"
#include "tools/fleet/command_desk.h"
#include "tools/fleet/module_preview.h"
#include "tools/fleet/run_events.h"
#include "tools/views/run_registry.h"

namespace orvane::tools::fleet {

class ServiceBroker {
public:
    explicit ServiceBroker(RunRegistry& runs);
    ~ServiceBroker();
    ServiceBroker(const ServiceBroker&) = delete;
    ServiceBroker& operator=(const ServiceBroker&) = delete;

    // Reads the options (the password file, the names), starts the link and the looks;
    // false with the reason for options that cannot work. An absent broker is no reason:
    // it is tried until it is there. `token` is the one every command must carry
    // (empty with --no-token, which takes a broker on loopback only);
    // `modules` the service's own (simulated) modules' addresses, for its state.
    bool Start(const BrokerOptions& options, const std::string& token,
               const std::vector<std::string>& modules, std::string* error);
    // "mqtt://host:1883 as orvane/v1/site/host".
    std::string Description() const;
    // Publishes the events of what the registry shows now, and the state when it changed.
    void Look();
    // Publishes the preview of every module that logs (QoS 0: dropped, not kept, while the
    // broker is away).
    void Preview();

private:
    Json State(const std::vector<Json>& statuses, bool online) const;
    void Loop();

    RunRegistry& runs_;
    BrokerAddress address_;
    std::string site_, host_, root_, bootId_;
    std::vector<std::string> modules_;
    BrokerLink link_;
    std::mutex deskMutex_;  // guards desk_, which the link's thread hands commands to
    std::unique_ptr<CommandDesk> desk_;
    RunEventTracker tracker_;  // the looking thread's alone
    PreviewTracker previews_;  // the looking thread's alone
    std::string lastState_;
    Json clock_;  // the clock's discipline, as last read (the looking thread's)
    uint64_t sequence_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread looker_;
};

}  // namespace orvane::tools::fleet
