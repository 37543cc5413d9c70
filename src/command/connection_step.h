// Keeping a command connection in step: every reply line the module sends must answer the
// command it was read for. The protocol has no sequence numbers, so a line that comes after
// its command gave up, or a line that no command asked for, cannot be told from an answer
// once it is waiting on the connection. A connection that may hold such a line is "out of
// step"; it is reopened before the next command is sent, which discards every line still
// on its way with the old connection, however late.
#pragma once

#include <cstdint>

#include "OrvaneLogger/OrvaneCmd.hpp"
#include "frame/hires_timer.h"

namespace orvane {

// The socket that carries the entry's commands: its own, unless a reopen could not reuse
// the number (see HiResTimer::liveSkt).
int32_t CommandSocket(const OrvaneCmd& entry, const HiResTimer& book);

// Marks the connection out of step, with a log line that says why.
void MarkOutOfStep(const OrvaneCmd& entry, HiResTimer& book, const char* why);

// Opens a new connection to the entry's address and port within `budgetMs` (at least 100
// ms, and within the connection's own connect limit when it has a shorter one) and puts it
// in place of the old one, under the entry's socket number where the platform allows it. True, in
// step and logged, on success; false (the reason recorded, still out of step) otherwise.
bool ReopenConnection(OrvaneCmd& entry, HiResTimer& book, double budgetMs);

// Closes the reopened connection that does not carry the entry's socket number, if any.
void CloseReopenedSocket(HiResTimer& book);

}  // namespace orvane
