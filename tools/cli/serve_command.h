// orvane-log serve: a service that holds no run until asked, with an HTTP API that starts,
// lists, marks and stops runs, and with --broker the same over an MQTT broker.
#pragma once

#include "tools/fleet/broker_options.h"
#include "tools/views/service_options.h"

namespace CLI {
class App;
}

namespace orvane::tools {

struct ServeCommandOptions {
    ServiceOptions service;
    fleet::BrokerOptions broker;
};

void AddServeOptions(CLI::App* command, ServeCommandOptions* options);
int Serve(const ServeCommandOptions& options);

}  // namespace orvane::tools
