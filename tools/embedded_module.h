// The simulated module running inside orvane-log, for trying the tool without hardware,
// and the check that files hold exactly what it sent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvane::sim {
class Module;
}

namespace orvane::tools {

class EmbeddedModule {
public:
    EmbeddedModule();
    ~EmbeddedModule();
    EmbeddedModule(const EmbeddedModule&) = delete;
    EmbeddedModule& operator=(const EmbeddedModule&) = delete;

    // Listens on the address and ports; false (and a message) when they are taken. A paced
    // module sends at the scan's sample rate; a fast one as fast as the connection takes.
    bool Start(const std::string& address, int commandPort, int dataPort, bool fast,
               std::string* error);
    void Stop();
    bool started() const { return module_ != nullptr; }

private:
    std::unique_ptr<sim::Module> module_;
};

// The outcome of comparing sample files with the module's stream.
struct StreamCheck {
    bool readable = true;             // every file could be read
    std::string error;                // why not
    uint64_t samples = 0;             // whole samples (packets in packet mode) that match
    uint64_t oddBytes = 0;            // bytes at the ends of files that make no whole sample
    bool matches = false;             // the samples are the first `samples` the module sends
    uint64_t firstDifference = 0;     // index of the first sample (packet) that differs
    int32_t found = 0, expected = 0;  // its value in the files and from the module
};

// Reads the files in order and compares every sample with the one the simulated module
// sends at that place in its stream for `channels` channels.
StreamCheck CheckAgainstModule(const std::vector<std::string>& paths, int channels);

// The same for packet mode: the files must hold the module's packets 0, 1, 2, ... whole
// and in order; `samples` counts the packets.
StreamCheck CheckPacketsAgainstModule(const std::vector<std::string>& paths);

}  // namespace orvane::tools
