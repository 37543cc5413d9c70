// What the module does with one command line: the state it changes and the reply it gives.
// Kept apart from the sockets so that the table reads as one list of commands.
#pragma once

#include <cstdint>
#include <string>

#include "sim/sim.h"

namespace orvane::sim {

enum class ScanAction { kNone, kStart, kStop };

struct CommandResult {
    std::string reply;  // the reply line with its "\r"
    ScanAction action = ScanAction::kNone;
};

// Executes `line` (without its "\r") on `state`. `sentInScan` is what "~01N" reports.
CommandResult ExecuteCommand(const std::string& line, ScanState& state, uint64_t sentInScan);

// The reply of the module to a line it cannot execute.
inline const char* ErrorReply() {
    return "?01\r";
}

}  // namespace orvane::sim
