/*
 * Opens a module in the order embedded module, command connection, data connection, and closes it
 * in the reverse order. A negative handle means not connected, which is how Close knows what there
 * is to remove.
 */
#include "tools/module_session.h"

#include <vector>

#include "OrvaneLogger/orvane.h"
#include "tools/commands.h"
#include "tools/exit_codes.h"

namespace orvane::tools {

// A failure returns at once and leaves what was already opened in place; Close, at the latest from
// the destructor, removes it.
int ModuleSession::Open(const ModuleOptions& options, bool withData) {
    address_ = options.target();
    if (options.embedded()) {
        std::string error;
        if (!embedded_.Start(address_, options.commandPort, options.dataPort, options.fast,
                             &error)) {
            PrintError("cannot start the embedded module on " + address_ + ": " + error +
                       " (another one running? try --embedded-address 127.0.0.2)");
            return kExitUnreachable;
        }
    }
    // The library takes the address as a modifiable text.
    std::vector<char> address(address_.begin(), address_.end());
    // The copied characters carry no terminator of their own, and the library reads the address as
    // a C string.
    address.push_back('\0');
    command_ = AddCmdClient(address.data(), options.commandPort);
    if (command_ < 0) {
        PrintError("cannot reach " + Description() + " on command port " +
                   std::to_string(options.commandPort));
        return kExitUnreachable;
    }
    if (withData) {
        data_ = AddDataClient(address.data(), options.dataPort);
        if (data_ < 0) {
            PrintError("cannot reach " + Description() + " on data port " +
                       std::to_string(options.dataPort));
            return kExitUnreachable;
        }
    }
    return kExitOk;
}

void ModuleSession::Close() {
    // The connections go before the embedded module they may lead to. Setting each handle to -1
    // keeps a second call from removing it again.
    if (data_ >= 0) RemoveDataClient(data_);
    data_ = -1;
    if (command_ >= 0) RemoveCmdClient(command_);
    command_ = -1;
    embedded_.Stop();
}

std::string ModuleSession::Description() const {
    return (embedded() ? "the embedded module on " : "the module at ") + address_;
}

}  // namespace orvane::tools
