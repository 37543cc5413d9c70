// The I/O and control exports: analog and digital inputs, digital outputs, start and stop
// of the scan, data transmission, the total read count, reset and reboot. Each runs one
// transaction on the command entry for the caller's socket and changes no field of it.
//
// A missing out-parameter is bad input: the function returns false before it sends.
#include "OrvaneLogger/orvane.h"
#include "command/command_channel.h"
#include "command/reply_parsing.h"
#include "frame/hires_timer.h"
#include "frame/last_error.h"

using orvane::CmdHold;
using orvane::Reply;
using orvane::Require;
using orvane::RequireEntry;
using orvane::Transact;

namespace {

using ScanCommand = HiResTimer::ScanCommand;

// Notes on the connection's book that a scan command is about to be sent: the logger tells
// by it whether the bytes waiting on the data connection belong to a stopped scan. Noted
// before the send, as the module's stream may follow its start at once.
void NoteScanCommand(OrvaneCmd& entry, ScanCommand command) {
    if (entry.timer) entry.timer->lastScanCommand.store(command);
}

// Sends a fixed command for which only the entry's existence is reported: the module's
// answer, or its silence, does not change the result.
bool SendIgnoringOutcome(int32_t skt, const char* command, ScanCommand scan = ScanCommand::kNone) {
    CmdHold entry(skt);
    if (!RequireEntry(entry.get(), "command", skt)) return false;
    if (scan != ScanCommand::kNone) NoteScanCommand(*entry, scan);
    Reply reply;
    Transact(*entry, reply, "%s", command);
    return true;
}

// Bit k of a 16-bit input word, as 1 or 0.
uint8_t Bit(int16_t word, int k) {
    return static_cast<uint8_t>((static_cast<uint16_t>(word) >> k) & 1u);
}

}  // namespace

bool ReadAI(int32_t skt, float values[8]) {
    if (!Require(values, "ReadAI", "values")) return false;
    CmdHold entry(skt);
    if (!RequireEntry(entry.get(), "command", skt)) return false;
    Reply reply;
    if (!Transact(*entry, reply, "#01")) return false;

    // Eight fields of seven characters from the start of the reply. One working value is
    // carried from field to field, so a field without a number repeats the one before it.
    constexpr size_t kFieldWidth = 7;
    float working = 0.0f;
    for (size_t i = 0; i < 8; ++i) {
        char field[kFieldWidth + 1];
        orvane::CopyField(reply.text, i * kFieldWidth, kFieldWidth, field);
        orvane::ReadFloat(field, &working);
        values[i] = working;
    }
    return true;
}

bool ReadDIO(int32_t skt, int16_t* ioA, int16_t* ioB, uint8_t ioABits[4], uint8_t ioBBits[4]) {
    if (!Require(ioA, "ReadDIO", "ioA") || !Require(ioB, "ReadDIO", "ioB") ||
        !Require(ioABits, "ReadDIO", "ioABits") || !Require(ioBBits, "ReadDIO", "ioBBits")) {
        return false;
    }
    CmdHold entry(skt);
    if (!RequireEntry(entry.get(), "command", skt)) return false;
    Reply reply;
    if (!Transact(*entry, reply, "@01")) return false;

    *ioB = static_cast<int16_t>(reply.digit(1));
    *ioA = static_cast<int16_t>(reply.digit(2));
    for (int k = 0; k < 4; ++k) {
        ioBBits[k] = Bit(*ioB, k);
        ioABits[k] = Bit(*ioA, k);
    }
    return true;
}

bool WriteDO(int32_t skt, uint32_t outputs) {
    CmdHold entry(skt);
    if (!RequireEntry(entry.get(), "command", skt)) return false;
    // One hexadecimal digit stands for the four outputs.
    Reply reply;
    Transact(*entry, reply, "@01A%X", static_cast<unsigned>(outputs & 15u));
    return true;
}

bool WriteDOBit(int32_t skt, int32_t channel, bool on) {
    CmdHold entry(skt);
    if (!RequireEntry(entry.get(), "command", skt)) return false;
    // The output is named in hexadecimal, unmasked; the last digit sets (1) or clears (0).
    Reply reply;
    Transact(*entry, reply, on ? "#01A%X1" : "#01A%X0", static_cast<unsigned>(channel));
    return true;
}

bool StartQuelmScan(int32_t skt) {
    return SendIgnoringOutcome(skt, "~01S", ScanCommand::kStart);
}

bool StopQuelmScan(int32_t skt) {
    return SendIgnoringOutcome(skt, "~01Z", ScanCommand::kStop);
}

bool TransmitData(int32_t skt) {
    return SendIgnoringOutcome(skt, "~01E");
}

bool ResetOrvane(int32_t skt) {
    return SendIgnoringOutcome(skt, "Q", ScanCommand::kStop);
}

bool Reboot(int32_t skt) {
    CmdHold entry(skt);
    if (!RequireEntry(entry.get(), "command", skt)) return false;
    NoteScanCommand(*entry, ScanCommand::kStop);
    Reply reply;
    return Transact(*entry, reply, "Q");
}

bool GetTotalReadCnt(int32_t skt, uint32_t* count) {
    if (!Require(count, "GetTotalReadCnt", "count")) return false;
    CmdHold entry(skt);
    if (!RequireEntry(entry.get(), "command", skt)) return false;
    Reply reply;
    // The only command whose reply mark is tested.
    if (!Transact(*entry, reply, "~01N")) return false;
    if (reply.text[0] != '!') {
        orvane::RecordFailure(ORVANE_ERROR_REPLY, "reply \"%.64s\" to ~01N does not begin with '!'",
                              reply.text);
        return false;
    }
    uint64_t number = 0;
    if (orvane::ReadUnsigned(reply.from(3), &number)) *count = orvane::Low32(number);
    return true;
}
