/*
 * Makes a ServiceBroker for the service's runs, starts it and hands it over as a part, or an empty
 * part when it does not start.
 */
#include "tools/fleet/broker_attachment.h"

#include "tools/fleet/service_broker.h"

namespace orvane::tools::fleet {

bool BrokerBuilt() {
    return true;
}

ServiceAttachment BrokerAttachment(const BrokerOptions& options) {
    // The options are copied in, so the function may outlive the caller's.
    return [options](RunRegistry& runs, const ServiceFacts& facts, std::string* error) {
        auto broker = std::make_shared<ServiceBroker>(runs);
        if (!broker->Start(options, facts.token, facts.modules, error)) return ServicePart{};
        return ServicePart{broker, "Broker: " + broker->Description()};
    };
}

}  // namespace orvane::tools::fleet
