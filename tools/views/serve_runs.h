// The service (orvane-log serve): listens for the API and the page until SIGTERM or Ctrl-C,
// then ends every run cleanly. A build without the live view refuses it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/views/service_options.h"

namespace orvane::tools {

class RunRegistry;

// What a part added to the service (the broker link) is told of it.
struct ServiceFacts {
    std::string token;                 // the one the API asks for ("" for none)
    std::vector<std::string> modules;  // the simulated modules' addresses
};
// A part added to the service: kept until every run has ended (then released, before the
// service stops), and the line the service prints of it after the address it serves.
struct ServicePart {
    std::shared_ptr<void> keep;  // null: the part could not be added
    std::string line;
};
// Adds a part once the service's runs can be started; a null part with the reason in
// `*error` ends the service.
using ServiceAttachment =
    std::function<ServicePart(RunRegistry&, const ServiceFacts&, std::string* error)>;

int ServeRuns(const ServiceOptions& options, const ServiceAttachment& attach = nullptr);

}  // namespace orvane::tools
