/*
 * Decides whether the modules named in a run plan may be contacted. Add parses each entry into
 * either a masked IPv4 network or a literal host name, with an optional port. Refusal then puts
 * each module's command and data ports through Judge and words the first failure for the caller.
 * With no entries, only the port is judged.
 */
#include "tools/views/module_allow_list.h"

#include <arpa/inet.h>

#include <cctype>
#include <cstdlib>

#include "OrvaneLogger/protocol.hpp"

namespace orvane::tools {

namespace {

bool IsModulePort(int port) {
    return port == protocol::kCommandPort || port == protocol::kDataPort;
}

// A dotted IPv4 address as a number in host order; false for anything else.
bool ParseAddress(const std::string& text, uint32_t* address) {
    in_addr parsed{};
    if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) return false;
    *address = ntohl(parsed.s_addr);
    return true;
}

// A whole number from `low` to `high`, all of `text`.
bool ParseNumber(const std::string& text, int low, int high, int* out) {
    // Five digits at most keep atoi far from overflow, and the digit check refuses signs and
    // spaces. `*out` is written only on success, so a caller's default survives a failure.
    if (text.empty() || text.size() > 5) return false;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    const int value = std::atoi(text.c_str());
    if (value < low || value > high) return false;
    *out = value;
    return true;
}

// Checks the characters and the length only, 253 being the longest DNS name in text form. Empty
// text must fail, because an empty Entry::name marks an address entry.
bool IsHostName(const std::string& text) {
    if (text.empty() || text.size() > 253) return false;
    for (char c : text) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') return false;
    }
    return true;
}

}  // namespace

bool ModuleAllowList::Add(const std::string& entry, std::string* error) {
    Entry parsed;
    std::string where = entry;
    const size_t colon = where.find(':');
    if (colon != std::string::npos) {
        // Port 0 is refused because Entry uses 0 for "a module's two ports". The split is at the
        // first colon, so text with further colons, such as an IPv6 address, fails the digit
        // check.
        if (!ParseNumber(where.substr(colon + 1), 1, 65535, &parsed.port)) {
            *error = "--allow-module " + entry + ": the port must be a number from 1 to 65535";
            return false;
        }
        where.erase(colon);
    }
    const size_t slash = where.find('/');
    int bits = 32;
    if (slash != std::string::npos) {
        if (!ParseNumber(where.substr(slash + 1), 0, 32, &bits)) {
            *error = "--allow-module " + entry + ": a network's bits are a number from 0 to 32";
            return false;
        }
        where.erase(slash);
    }
    uint32_t address = 0;
    if (ParseAddress(where, &address)) {
        // /24 shifts by 8 and gives 0xFFFFFF00, keeping the first three octets. Zero bits are
        // handled apart, since shifting a 32-bit value by 32 is undefined; mask 0 then matches
        // every dotted address.
        parsed.mask = bits == 0 ? 0 : ~uint32_t{0} << (32 - bits);
        // Host bits are cleared here because Judge compares the masked address with this value;
        // left in, they would keep the entry from ever matching.
        parsed.network = address & parsed.mask;
    } else if (slash == std::string::npos && IsHostName(where)) {
        parsed.name = where;
    } else {
        *error = "--allow-module " + entry +
                 ": give ADDRESS[/BITS][:PORT], a dotted IPv4 address or a host name";
        return false;
    }
    entries_.push_back(parsed);
    return true;
}

// Names are compared as text, case included, and not resolved: a name entry doesn't cover the same
// host given by its dotted address, nor the reverse.
ModuleAllowList::Verdict ModuleAllowList::Judge(const std::string& address, int port) const {
    if (entries_.empty()) return IsModulePort(port) ? Verdict::kAllowed : Verdict::kPort;
    uint32_t number = 0;
    const bool dotted = ParseAddress(address, &number);
    Verdict verdict = Verdict::kAddress;
    for (const Entry& entry : entries_) {
        const bool matches = entry.name.empty() ? dotted && (number & entry.mask) == entry.network
                                                : entry.name == address;
        if (!matches) continue;
        // The address is known now, but another entry may still allow the port, so the search goes
        // on. With entries for ports 5000 and 6000 on one host, port 6000 fails the first and
        // passes the second.
        verdict = Verdict::kPort;
        if (entry.port == 0 ? IsModulePort(port) : entry.port == port) return Verdict::kAllowed;
    }
    return verdict;
}

std::string ModuleAllowList::Refusal(const RunPlan& plan) const {
    const std::string modulePorts =
        std::to_string(protocol::kCommandPort) + " and " + std::to_string(protocol::kDataPort);
    for (size_t i = 0; i < plan.modules.size(); ++i) {
        const ModuleOptions& module = plan.modules[i].options.module;
        const std::string where = "modules[" + std::to_string(i) + "].";
        const std::string& address = module.target();
        const std::pair<const char*, int> ports[] = {{"command_port", module.commandPort},
                                                     {"data_port", module.dataPort}};
        for (const auto& [key, port] : ports) {
            switch (Judge(address, port)) {
                case Verdict::kAllowed:
                    // Continues the loop over the ports, not the switch: a module passes only when
                    // both its ports are allowed.
                    continue;
                case Verdict::kAddress:
                    return where + "address: the service may not reach modules at " + address +
                           " (--allow-module)";
                case Verdict::kPort:
                    return where + key + ": " +
                           (entries_.empty()
                                ? "the service reaches modules only on their ports " + modulePorts +
                                      " (--allow-module allows others)"
                                : "the service may not reach " + address + " on port " +
                                      std::to_string(port) + " (--allow-module)");
            }
        }
    }
    return "";
}

}  // namespace orvane::tools
