// A build without libmosquitto: the broker link's clear refusals.
#include "tools/base/exit_codes.h"
#include "tools/base/messages.h"
#include "tools/fleet/broker_attachment.h"
#include "tools/fleet/fleet_coordinator.h"

namespace orvane::tools::fleet {

bool BrokerBuilt() {
    return false;
}

ServiceAttachment BrokerAttachment(const BrokerOptions&) {
    // The refusal comes when the returned function is run, not when it is made: it sets the
    // message and hands back an empty part.
    return [](RunRegistry&, const ServiceFacts&, std::string* error) {
        *error = kNoBrokerMessage;
        return ServicePart{};
    };
}

int RunFleet(const FleetOptions&) {
    PrintError(kNoBrokerMessage);
    // The same exit code as for a wrong command line.
    return kExitBadArguments;
}

}  // namespace orvane::tools::fleet
