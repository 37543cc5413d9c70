// One module as the tool uses it: the embedded module when no address is given, the command
// connection and, for logging, the data connection, all opened through the library's
// exported functions and closed again through them.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "tools/acquisition/embedded_module.h"
#include "tools/acquisition/module_options.h"
#include "tools/base/json.h"

namespace orvane::tools {

class ModuleSession {
public:
    ModuleSession() = default;
    ~ModuleSession() { Close(); }
    ModuleSession(const ModuleSession&) = delete;
    ModuleSession& operator=(const ModuleSession&) = delete;

    // Starts the embedded module if needed, looks up a host name, and connects through the
    // library with its connect time limit (Ctrl-C gives up). Returns kExitOk, or the exit
    // code after printing why not, with the library's reason.
    int Open(const ModuleOptions& options, bool withData);

    // Removes the connections (which ends any acquisition and closes its files), then stops
    // the embedded module. Safe to call more than once.
    void Close();

    int32_t command() const { return command_; }
    int32_t data() const { return data_; }
    // The module's IPv4 address, dotted.
    const std::string& address() const { return address_; }
    bool embedded() const { return embedded_.started(); }
    const EmbeddedModule& embeddedModule() const { return embedded_; }
    // "the embedded module on 127.0.0.1", "the module at 10.0.0.7" or "the module at
    // daq1 (10.0.0.7)".
    std::string Description() const;
    // The identity the module gave when the command connection was added: {"id": number,
    // "name": text}, or null when it did not answer the identity query.
    Json Identity() const;

private:
    // One connection through the library's add function; the exit code, after printing
    // why not.
    int Connect(int port, const char* which, double timeoutSeconds, std::atomic<int32_t>* socket,
                int32_t (*add)(const char*, int32_t, int32_t)) const;

    std::string name_;  // as given
    std::string address_;
    EmbeddedModule embedded_;
    // Read by an interrupt guard's thread while the commands of the start run.
    std::atomic<int32_t> command_{-1};
    std::atomic<int32_t> data_{-1};
};

}  // namespace orvane::tools
