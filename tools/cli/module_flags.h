// The options that say where the module is, as run and info take them.
#pragma once

#include <string>
#include <vector>

#include "tools/acquisition/module_options.h"

namespace CLI {
class App;
}

namespace orvane::tools {

// --address, --command-port, --data-port, --embedded-address, --connect-timeout. With
// `addresses`, --address may be given more than once and goes there.
void AddModuleOptions(CLI::App* command, ModuleOptions* module,
                      std::vector<std::string>* addresses = nullptr);

}  // namespace orvane::tools
