// The module host: a child process of orvane-bench that runs the simulated modules, so
// that the CPU time and the resident memory that the benchmark reads for its own process
// are those of the library and the raw baselines alone, as they would be with modules on
// the network. The parent drives it over a line-based control connection; the child ends
// when that connection closes, so it never outlives the benchmark.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bench/line_channel.h"
#include "platform/programs.h"

namespace orvane::bench {

struct ModuleStats {
    uint64_t wordsSent = 0;
    uint64_t bytesSent = 0;
    bool acknowledgementsMatch = false;
    uint64_t acknowledgements = 0;  // one per receive of the host (the first 1048576)
};

// How long the modules waited for their acknowledgements: per stream send, from the send
// until the host's acknowledgements covered it (milliseconds), over all sends of a group of
// modules.
struct AcknowledgementDelays {
    uint64_t sends = 0;
    double median = 0.0;
    double p99 = 0.0;
    double worst = 0.0;
};

class ModuleHost {
public:
    ~ModuleHost();

    // Starts the child (`program` is orvane-bench itself) and waits for it to connect.
    // Its output goes to `logPath`.
    bool Launch(const std::string& program, const std::string& logPath, std::string* error);
    bool running() const { return channel_.open(); }

    // A module that listens on `address` on the standard ports; `fast` streams as fast as
    // the connection takes, otherwise at the scan's sample rate.
    bool StartModule(int id, const std::string& address, bool fast);
    bool StopModule(int id);
    // What the module sent and whether the acknowledgements matched it, once every word
    // sent has been acknowledged (or after a few seconds).
    ModuleStats Stats(int id);
    // The acknowledgement delays of modules first .. first + count - 1 together.
    AcknowledgementDelays Delays(int first, int count);
    // CPU seconds the child has used so far.
    double CpuSeconds();

    // Closes the control connection: the child stops its modules and ends.
    void Close();

private:
    bool Ask(const std::string& request, std::string* answer, int timeoutMs = 30000);
    LineChannel channel_;
    std::unique_ptr<platform::ChildProcess> child_;
};

// The child's side: connects to the parent at "address:port" and serves its requests
// until the connection closes. Returns the process's exit status.
int RunModuleHost(const std::string& control);

}  // namespace orvane::bench
