// orvane-log fleet: the services of a site driven as one through the broker. "status"
// lists them from their retained states; "run FLEETFILE" starts every host's run of the
// file, writes one fleet metadata file, and stops them all at Ctrl-C (or waits for their
// own ends), with one summary; "marker TEXT" sets one marker on every running run; "stop"
// stops them. Exit codes as run's.
#pragma once

#include <string>

#include "tools/fleet/broker_options.h"

namespace orvane::tools::fleet {

struct FleetOptions {
    BrokerOptions broker;
    std::string token;         // the services' token, which every command carries
    std::string tokenFile;     // where the token is, when not given
    bool noToken = false;      // the services ask none (serve --no-token)
    std::string action;        // status, run, marker, stop
    std::string argument;      // the fleet file of run, the text of marker
    std::string folder = ".";  // where run writes the fleet metadata
    double waitSeconds = 2.0;  // for the retained states to come
    int answerSeconds = 60;    // for each command's answer
};

int RunFleet(const FleetOptions& options);

}  // namespace orvane::tools::fleet
