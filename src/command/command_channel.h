// What every command export does around its transactions: find the entry for the caller's
// socket, format the command text, run SendRec with a zero-filled reply buffer and the
// library's time limit, and pause between the commands of a sequence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "OrvaneLogger/OrvaneCmd.hpp"
#include "command/reply_parsing.h"
#include "frame/entry_hold.h"
#include "frame/entry_lookup.h"
#include "platform/printf_format.h"

namespace orvane {

// Every command export waits this long for a reply line.
constexpr int32_t kCommandTimeoutMs = 1000;
// The pause after a command that the module needs time to take in.
constexpr uint32_t kCommandPauseMs = 100;

// A reply line as the exports read it: the buffer is zero-filled before each transaction,
// so a position past the end of a short reply reads as NUL.
struct Reply {
    char text[kReplySize];

    size_t length() const { return strnlen(text, kReplySize); }
    int digit(size_t position) const { return DigitAt(text, position); }
    const char* from(size_t position) const { return text + position; }
};

// Formats the command text (printf rules) and runs one transaction on the entry. False
// when the transaction fails or the text does not fit a command buffer.
ORVANE_PRINTF_FORMAT(3, 4)
bool Transact(OrvaneCmd& entry, Reply& reply, const char* format, ...);

// Sleeps kCommandPauseMs on the calling thread.
void Pause();

}  // namespace orvane
