/*
 * Starts a simulated module that is silenced before it starts, so that not even an early
 * connection gets an answer; the caller owns it.
 */
#include "silent_module.h"

#include <gtest/gtest.h>

namespace orvane::test {

std::unique_ptr<sim::Module> StartSilentModule(const std::string& address) {
    sim::Options options;
    options.address = address;
    options.commandPort = 0;
    options.dataPort = 0;
    auto module = std::make_unique<sim::Module>(options);
    module->SetSilent(true);
    if (!module->Start()) {
        ADD_FAILURE() << "no silent module on " << address;
        return nullptr;
    }
    return module;
}

}  // namespace orvane::test
