/*
 * Runs the simulated module inside the process and compares recorded files with what it generates.
 * EmbeddedModule keeps its pointer empty unless a start succeeded, which started() relies on. The
 * two checks need no running module: they compute each expected sample or packet from its place in
 * the stream and stop comparing at the first difference.
 */
#include "tools/embedded_module.h"

#include "sim/sim.h"
#include "tools/sample_reader.h"

namespace orvane::tools {

// Defined here because the header only forward-declares sim::Module, and the unique_ptr needs the
// complete type to delete it.
EmbeddedModule::EmbeddedModule() = default;
EmbeddedModule::~EmbeddedModule() {
    Stop();
}

bool EmbeddedModule::Start(const std::string& address, int commandPort, int dataPort, bool fast,
                           std::string* error) {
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

void EmbeddedModule::Stop() {
    if (module_) module_->Stop();
    module_.reset();
}

StreamCheck CheckAgainstModule(const std::vector<std::string>& paths, int channels) {
    StreamCheck check;
    check.matches = true;
    const uint64_t perScan = channels > 0 ? static_cast<uint64_t>(channels) : 1;
    uint64_t index = 0;
    check.readable = ReadSamples(
        paths,
        [&](const int16_t* samples, size_t count) {
            // With 8 channels, index 19 is channel 3 of scan 2. After a difference the remaining
            // samples are passed over, but the callback does not stop the reading.
            for (size_t i = 0; i < count && check.matches; ++i, ++index) {
                uint16_t expected = sim::SampleValue(static_cast<uint32_t>(index / perScan),
                                                     static_cast<uint32_t>(index % perScan));
                uint16_t found = static_cast<uint16_t>(samples[i]);
                if (found != expected) {
                    check.matches = false;
                    check.firstDifference = index;
                    check.found = found;
                    check.expected = expected;
                }
            }
        },
        &check.oddBytes, &check.error);
    // Stays 0 after a difference, unlike in the packet check, which counts the packets before it.
    if (check.matches) check.samples = index;
    return check;
}

StreamCheck CheckPacketsAgainstModule(const std::vector<std::string>& paths) {
    StreamCheck check;
    std::string bytes;
    check.readable = ReadBytes(paths, &bytes, &check.error);
    if (!check.readable) return check;
    // The files hold the packets one after the other; walk them as the module made them.
    size_t at = 0;
    uint32_t k = 0;
    check.matches = true;
    while (at < bytes.size()) {
        std::string packet = sim::ExpectedPacket(k);
        // A packet cut off at the end counts as a difference, since compare then sees fewer bytes
        // than packet has.
        if (bytes.compare(at, packet.size(), packet) != 0) {
            check.matches = false;
            check.firstDifference = k;
            break;
        }
        at += packet.size();
        ++k;
    }
    check.samples = k;
    return check;
}

}  // namespace orvane::tools
