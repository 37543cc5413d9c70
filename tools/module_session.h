// One module as the tool uses it: the embedded module when no address is given, the command
// connection and, for logging, the data connection, all opened through the library's
// exported functions and closed again through them.
#pragma once

#include <cstdint>
#include <string>

#include "tools/command_line.h"
#include "tools/embedded_module.h"

namespace orvane::tools {

class ModuleSession {
public:
    ModuleSession() = default;
    ~ModuleSession() { Close(); }
    ModuleSession(const ModuleSession&) = delete;
    ModuleSession& operator=(const ModuleSession&) = delete;

    // Starts the embedded module if needed and connects. Returns kExitOk, or the exit code
    // after printing why not.
    int Open(const ModuleOptions& options, bool withData);

    // Removes the connections (which ends any acquisition and closes its files), then stops
    // the embedded module. Safe to call more than once.
    void Close();

    int32_t command() const { return command_; }
    int32_t data() const { return data_; }
    const std::string& address() const { return address_; }
    bool embedded() const { return embedded_.started(); }
    // "the embedded module on 127.0.0.1" or "the module at 10.0.0.7".
    std::string Description() const;

private:
    std::string address_;
    EmbeddedModule embedded_;
    int32_t command_ = -1;
    int32_t data_ = -1;
};

}  // namespace orvane::tools
