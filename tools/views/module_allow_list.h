// Which modules the service may reach: by default any address, on a module's own two ports
// only, so that a request cannot make the service connect to another program's port (a
// scan, or a way to another server); with a list (--allow-module), only the addresses and
// ports it names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/acquisition/run_plan.h"

namespace orvane::tools {

class ModuleAllowList {
public:
    // Any address, on the command and data ports of a module.
    ModuleAllowList() = default;

    // Adds an entry "ADDRESS[/BITS][:PORT]": a dotted IPv4 address (or a network of BITS
    // leading bits), or a host name as modules are named by it, on PORT or, without one,
    // on a module's two ports. Once an entry is added only the entries are allowed. False,
    // with the reason, for an entry that is none of these.
    bool Add(const std::string& entry, std::string* error);

    // Empty when every module of `plan` is allowed; else why not, as "FIELD: reason" with
    // the field of the first module refused ("modules[1].command_port").
    std::string Refusal(const RunPlan& plan) const;

private:
    struct Entry {
        std::string name;  // a host name, matched as written; empty for an address
        uint32_t network = 0, mask = 0;
        int port = 0;  // 0: a module's two ports
    };
    // Whether `port` on `address` is allowed, or which of the two is not.
    enum class Verdict { kAllowed, kAddress, kPort };
    Verdict Judge(const std::string& address, int port) const;

    std::vector<Entry> entries_;
};

}  // namespace orvane::tools
