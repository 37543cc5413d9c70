// GetModuleIdentity: the identity fields of a command entry, read under a hold of the
// entry, so that a host with several threads never walks the list itself.
#include <cstring>

#include "OrvaneLogger/frame.hpp"
#include "OrvaneLogger/orvane.h"
#include "frame/entry_hold.h"
#include "frame/entry_lookup.h"

int32_t GetModuleIdentity(int32_t cmdSkt, uint16_t* moduleId, char* name, int32_t size) {
    // The identity is written only while AddCmdClient runs, before the host has the
    // socket: a shared hold only keeps the entry alive while it is copied.
    orvane::CmdHold cmd(cmdSkt, orvane::HoldKind::kShared);
    if (!orvane::RequireEntry(cmd.get(), "command", cmdSkt)) return -1;
    const char* own = cmd->moduleName;
    const void* end = std::memchr(own, '\0', sizeof cmd->moduleName);
    const size_t length = end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - own)
                                         : sizeof cmd->moduleName;
    if (moduleId != nullptr) *moduleId = cmd->moduleId;
    if (name != nullptr && size > 0) {
        const size_t copied = length < static_cast<size_t>(size) - 1 ? length : size - 1;
        std::memcpy(name, own, copied);
        name[copied] = '\0';
    }
    return cmd->moduleId != 0 || length > 0 ? 1 : 0;
}
