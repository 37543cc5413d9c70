/*
 * Opens, describes and closes one connection to a module, which is either a real one on the
 * network or an embedded one started here. Open settles the address, tries the ports with Probe,
 * and only then lets the library connect, keeping the two handles in command_ and data_, where a
 * negative value means not connected. Failures are printed where they occur and come back as exit
 * codes. Calls into the library run under LibraryLock, which Open, Close and Identity take
 * themselves, so a caller must not already hold it.
 */
#include "tools/run/module_session.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "OrvaneLogger/OrvaneLoggerAll.hpp"
#include "platform/programs.h"
#include "tools/shared/commands.h"
#include "tools/shared/exit_codes.h"
#include "tools/shared/interrupt.h"
#include "tools/run/library_lock.h"

namespace orvane::tools {

namespace {

std::string SecondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

}  // namespace

// Tries one port with a connect that has a time limit and that Ctrl-C can end, since Interrupted
// is handed in as the cancel check.
int ModuleSession::Probe(int port, int timeoutMs) const {
    uint32_t ip = 0;
    // The result can go unchecked: Open calls this only once address_ is in dotted form.
    platform::ParseIpv4(address_.c_str(), &ip);
    const std::string where = Description() + " on port " + std::to_string(port);
    switch (platform::ProbeConnect(ip, static_cast<uint16_t>(port), timeoutMs, Interrupted)) {
        case platform::ConnectOutcome::kConnected:
            return kExitOk;
        case platform::ConnectOutcome::kCancelled:
            return ReportInterrupted("connecting to " + where);
        case platform::ConnectOutcome::kTimedOut:
            PrintError("cannot reach " + where + ": no connection within " +
                       SecondsText(timeoutMs / 1000.0) + " (--connect-timeout)");
            return kExitUnreachable;
        case platform::ConnectOutcome::kFailed:
            break;
    }
    PrintError("cannot reach " + where + ": the connection was refused or failed");
    return kExitUnreachable;
}

// A failure part way leaves whatever was already started or connected in the members, and Close
// releases it.
int ModuleSession::Open(const ModuleOptions& options, bool withData) {
    if (Interrupted()) return ReportInterrupted("starting");
    name_ = options.target();
    address_ = name_;
    if (options.embedded()) {
        std::string error;
        if (!embedded_.Start(address_, options.commandPort, options.dataPort, options.fast,
                             &error)) {
            PrintError("cannot start the embedded module on " + address_ + ": " + error +
                       " (another one running? try --embedded-address 127.0.0.2)");
            return kExitUnreachable;
        }
    } else {
        // The library takes dotted addresses only; a name is looked up here, once.
        uint32_t ip = 0;
        // A dotted target skips the lookup and leaves address_ equal to name_; Description relies
        // on that to tell the two cases apart.
        if (!platform::ParseIpv4(name_.c_str(), &ip) &&
            !platform::ResolveIpv4(name_.c_str(), &address_)) {
            PrintError("cannot reach the module at " + name_ + ": the host name is not known");
            return kExitUnreachable;
        }
        // The library's connect waits as long as the system lets it and cannot be cut
        // short; it is called only once the port is known to accept.
        const int timeoutMs = static_cast<int>(options.connectTimeout * 1000.0);
        int code = Probe(options.commandPort, timeoutMs);
        // Each port gets the full timeout, so a limit of 2.5 s can mean a wait of nearly 5 s in
        // all.
        if (code == kExitOk) code = Probe(options.dataPort, timeoutMs);
        if (code != kExitOk) return code;
    }
    // The library takes the address as a modifiable text.
    std::vector<char> address(address_.begin(), address_.end());
    address.push_back('\0');
    // Taken only after the lookup and the probes, so their waits do not hold up other users of the
    // library; held until Open returns.
    std::lock_guard<std::mutex> library(LibraryLock());
    command_ = AddCmdClient(address.data(), options.commandPort);
    // Checked before the handle, so that a connect that fails during Ctrl-C is reported as
    // interrupted and not as an unreachable module.
    if (Interrupted()) return ReportInterrupted("connecting to " + Description());
    if (command_ < 0) {
        PrintError("cannot reach " + Description() + " on command port " +
                   std::to_string(options.commandPort));
        return kExitUnreachable;
    }
    if (withData) {
        data_ = AddDataClient(address.data(), options.dataPort);
        if (Interrupted()) return ReportInterrupted("connecting to " + Description());
        if (data_ < 0) {
            PrintError("cannot reach " + Description() + " on data port " +
                       std::to_string(options.dataPort));
            return kExitUnreachable;
        }
    }
    return kExitOk;
}

// Can be called again or after a failed Open: handles already at -1 are skipped. The embedded
// module stops last, after its clients are removed and the lock is released.
void ModuleSession::Close() {
    {
        std::lock_guard<std::mutex> library(LibraryLock());
        if (data_ >= 0) RemoveDataClient(data_);
        data_ = -1;
        if (command_ >= 0) RemoveCmdClient(command_);
        command_ = -1;
    }
    embedded_.Stop();
}

std::string ModuleSession::Description() const {
    if (embedded()) return "the embedded module on " + address_;
    if (name_ != address_) return "the module at " + name_ + " (" + address_ + ")";
    return "the module at " + address_;
}

// Gives an empty Json when there is no entry, or when the id is 0 and the name is empty.
Json ModuleSession::Identity() const {
    // AddCmdClient reads the identity into the command entry, which hosts read in place.
    std::lock_guard<std::mutex> library(LibraryLock());
    const OrvaneCmd* entry = cmdList ? cmdList->get_Socket_Obj(command_) : nullptr;
    if (entry == nullptr || (entry->moduleId == 0 && entry->moduleName[0] == '\0')) return {};
    Json identity = Json::Object();
    identity.Set("id", static_cast<int64_t>(entry->moduleId));
    const char* name = entry->moduleName;
    // The name may fill its array with no terminator, so the search is bounded by the array's
    // size, which then serves as the length.
    const void* end = std::memchr(name, '\0', sizeof entry->moduleName);
    identity.Set("name", std::string(name, end ? static_cast<const char*>(end) - name
                                               : sizeof entry->moduleName));
    return identity;
}

}  // namespace orvane::tools
