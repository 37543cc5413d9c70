// A build without libmosquitto: the broker link's clear refusal.
#include "tools/fleet/broker_attachment.h"

namespace orvane::tools::fleet {

bool BrokerBuilt() {
    return false;
}

ServiceAttachment BrokerAttachment(const BrokerOptions&) {
    return [](RunRegistry&, const ServiceFacts&, std::string* error) {
        *error = kNoBrokerMessage;
        return ServicePart{};
    };
}

}  // namespace orvane::tools::fleet
