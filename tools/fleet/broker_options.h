// How orvane-log reaches the broker: its URL, who it is there (a user and the file that
// holds the password, so that the password stands in no process list), the CA that signs
// the broker's certificate for mqtts, and where it stands in the topics (site and host).
#pragma once

#include <string>

namespace orvane::tools::fleet {

struct BrokerOptions {
    std::string url;  // empty: no broker
    std::string user;
    std::string passwordFile;
    std::string caFile;
    std::string site = "lab";
    std::string host;  // empty: this machine's name
};

}  // namespace orvane::tools::fleet
