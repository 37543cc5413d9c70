// Where the broker is: mqtt://HOST[:PORT] (plain TCP, 1883 unless given) or
// mqtts://HOST[:PORT] (TLS, 8883 unless given), HOST a name, an IPv4 address or an IPv6
// address in brackets. Nothing else is taken: no user in the URL (the password would stand
// in the process list), no path, no query.
#pragma once

#include <string>

namespace orvane::tools::fleet {

struct BrokerAddress {
    bool tls = false;
    std::string host;
    int port = 0;

    // "mqtt://host:port", as the tool prints it.
    std::string Url() const;
};

bool ParseBrokerUrl(const std::string& url, BrokerAddress* address, std::string* error);

// True when `name` can stand as one level of a topic: 1 to 64 letters, digits or "-_.",
// so that no wildcard ("+", "#") nor level separator ("/") comes in from a name.
bool IsTopicLevel(const std::string& name);

}  // namespace orvane::tools::fleet
