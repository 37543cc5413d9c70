/*
 * Owns at most one simulated module; outside Start, holding one means that it started
 * successfully.
 */
#include "tools/acquisition/embedded_module.h"

#include "sim/sim.h"

namespace orvane::tools {

EmbeddedModule::EmbeddedModule() = default;
EmbeddedModule::~EmbeddedModule() {
    Stop();
}

bool EmbeddedModule::Start(const std::string& address, int commandPort, int dataPort, bool fast,
                           std::string* error) {
    // An earlier module is stopped and destroyed first, since it may hold the same ports.
    Stop();
    sim::Options options;
    options.address = address;
    options.commandPort = static_cast<uint16_t>(commandPort);
    options.dataPort = static_cast<uint16_t>(dataPort);
    options.fast = fast;
    module_ = std::make_unique<sim::Module>(options);
    if (!module_->Start()) {
        module_.reset();
        *error = "its ports " + std::to_string(commandPort) + " and " + std::to_string(dataPort) +
                 " cannot be opened there";
        return false;
    }
    return true;
}

std::vector<std::pair<uint64_t, uint64_t>> EmbeddedModule::LostRanges() const {
    // Stop destroys the module together with its record of losses, so read the ranges before it.
    // An empty list means no loss or no module.
    return module_ ? module_->lostRanges() : std::vector<std::pair<uint64_t, uint64_t>>{};
}

void EmbeddedModule::Stop() {
    if (module_) module_->Stop();
    module_.reset();
}

}  // namespace orvane::tools
