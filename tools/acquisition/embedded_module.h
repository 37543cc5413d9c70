// The simulated module running inside orvane-log, for trying the tool without hardware.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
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
    // The samples the module lost in its last scan ([first, end) stream indexes): the
    // files hold its stream without them.
    std::vector<std::pair<uint64_t, uint64_t>> LostRanges() const;

private:
    std::unique_ptr<sim::Module> module_;
};

}  // namespace orvane::tools
