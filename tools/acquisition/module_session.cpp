#include "tools/acquisition/module_session.h"

#include <cstdio>
#include <string>
#include <vector>

#include "OrvaneLogger/orvane.h"
#include "platform/programs.h"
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
                           int32_t (*add)(const char*, int32_t, int32_t)) const {
    const std::string where = Description() + " on " + which + " port " + std::to_string(port);
    // The limit goes with this connection: sessions that connect at once (several modules,
    // the service's runs) never use each other's.
    const auto limitMs = static_cast<int32_t>(timeoutSeconds * 1000.0);
    if (!Interrupted()) socket->store(add(address_.c_str(), port, limitMs));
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

namespace {

// Why four numbers with dots are no IPv4 address ("300 is above 255"), or "" when the text
// is an address or not four numbers at all.
std::string DottedQuadProblem(const std::string& text) {
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == '.') {
            parts.emplace_back();
        } else if (c >= '0' && c <= '9') {
            parts.back() += c;
        } else {
            return "";
        }
    }
    if (parts.size() != 4) return "";
    for (const std::string& part : parts) {
        if (part.empty()) return "it is not an IPv4 address (an empty part)";
        if (part.size() > 3 || std::stoi(part) > 255) {
            return "it is not an IPv4 address (" + part + " is above 255)";
        }
    }
    return "";
}

}  // namespace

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
        // The library takes dotted addresses only; a name is looked up here, once. Four
        // numbers with dots are meant as an address, never looked up as a name.
        uint32_t ip = 0;
        const std::string notAnAddress = DottedQuadProblem(name_);
        if (!notAnAddress.empty()) {
            PrintError("cannot reach the module at " + name_ + ": " + notAnAddress);
            return kExitUnreachable;
        }
        if (!platform::ParseIpv4(name_.c_str(), &ip) &&
            !platform::ResolveIpv4(name_.c_str(), &address_)) {
            PrintError("cannot reach the module at " + name_ + ": the host name is not known");
            return kExitUnreachable;
        }
    }
    // Every connect gives up after this session's time limit, or at Ctrl-C; other
    // sessions connect at the same time.
    int code = Connect(options.commandPort, "command", options.connectTimeout, &command_,
                       AddCmdClientWithin);
    if (code == kExitOk && withData) {
        code =
            Connect(options.dataPort, "data", options.connectTimeout, &data_, AddDataClientWithin);
    }
    return code;
}

void ModuleSession::Close() {
    if (data_ >= 0) RemoveDataClient(data_);
    data_ = -1;
    if (command_ >= 0) RemoveCmdClient(command_);
    command_ = -1;
    embedded_.Stop();
}

std::string ModuleSession::Description() const {
    if (embedded()) return "the embedded module on " + address_;
    if (name_ != address_) return "the module at " + name_ + " (" + address_ + ")";
    return "the module at " + address_;
}

Json ModuleSession::Identity() const {
    // Read through the library, which holds the entry meanwhile: other threads add and
    // remove connections at the same time.
    uint16_t id = 0;
    char name[32] = "";
    if (GetModuleIdentity(command_, &id, name, sizeof name) != 1) return {};
    Json identity = Json::Object();
    identity.Set("id", static_cast<int64_t>(id));
    identity.Set("name", std::string(name));
    return identity;
}

}  // namespace orvane::tools
