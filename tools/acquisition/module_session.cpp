#include "tools/acquisition/module_session.h"

#include <cstdio>
#include <cstring>

#include "OrvaneLogger/OrvaneLoggerAll.hpp"
#include "OrvaneLogger/orvane.h"
#include "platform/programs.h"
#include "tools/acquisition/library_lock.h"
#include "tools/base/exit_codes.h"
#include "tools/base/interrupt.h"
#include "tools/base/messages.h"

namespace orvane::tools {

namespace {

std::string SecondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

}  // namespace

int ModuleSession::Connect(int port, const char* which, double timeoutSeconds,
                           std::atomic<int32_t>* socket,
                           int32_t (*add)(const char*, int32_t)) const {
    const std::string where = Description() + " on " + which + " port " + std::to_string(port);
    if (!Interrupted()) socket->store(add(address_.c_str(), port));
    if (socket->load() >= 0) return kExitOk;
    const int32_t code = GetOrvaneLastError(nullptr, 0);
    // Ctrl-C cancels the library's connect (the interrupt handler calls CancelConnect).
    if (code == ORVANE_ERROR_CANCELLED || Interrupted()) {
        return ReportInterrupted("connecting to " + where);
    }
    if (code == ORVANE_ERROR_TIMEOUT) {
        PrintError("cannot reach " + where + ": no connection within " +
                   SecondsText(timeoutSeconds) + " (--connect-timeout)");
        return kExitUnreachable;
    }
    PrintError("cannot reach " + where + ": " + LibraryReason());
    return kExitUnreachable;
}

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
        if (!platform::ParseIpv4(name_.c_str(), &ip) &&
            !platform::ResolveIpv4(name_.c_str(), &address_)) {
            PrintError("cannot reach the module at " + name_ + ": the host name is not known");
            return kExitUnreachable;
        }
    }
    // Every connect of the library gives up after the time limit, or at Ctrl-C.
    SetConnectTimeout(static_cast<int32_t>(options.connectTimeout * 1000.0));
    std::lock_guard<std::mutex> library(LibraryLock());
    int code =
        Connect(options.commandPort, "command", options.connectTimeout, &command_, AddCmdClient);
    if (code == kExitOk && withData) {
        code = Connect(options.dataPort, "data", options.connectTimeout, &data_, AddDataClient);
    }
    return code;
}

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

Json ModuleSession::Identity() const {
    // AddCmdClient reads the identity into the command entry, which hosts read in place.
    std::lock_guard<std::mutex> library(LibraryLock());
    const OrvaneCmd* entry = cmdList ? cmdList->get_Socket_Obj(command_) : nullptr;
    if (entry == nullptr || (entry->moduleId == 0 && entry->moduleName[0] == '\0')) return {};
    Json identity = Json::Object();
    identity.Set("id", static_cast<int64_t>(entry->moduleId));
    const char* name = entry->moduleName;
    const void* end = std::memchr(name, '\0', sizeof entry->moduleName);
    identity.Set("name", std::string(name, end ? static_cast<const char*>(end) - name
                                               : sizeof entry->moduleName));
    return identity;
}

}  // namespace orvane::tools
