// The scan configuration exports: scan parameters, RMS parameters, middle count, external
// device gains and the gain and offset codes of a channel. Each finds the command entry
// for the caller's socket, runs its commands with SendRec and keeps the entry's fields in
// step with what the module accepted or reported.
//
// A missing out-parameter is bad input: the function returns false before it sends.
#include <cstdio>
#include <cstring>
#include <utility>

#include "OrvaneLogger/orvane.h"
#include "command/command_channel.h"
#include "command/reply_parsing.h"
#include "frame/last_error.h"

using orvane::CmdHold;
using orvane::Low16;
using orvane::Low32;
using orvane::Pause;
using orvane::Reply;
using orvane::Require;
using orvane::RequireEntry;
using orvane::Transact;

namespace {

// The gain and offset arrays and the external gains have eight elements. Another index is
// recorded as the failure.
bool IsChannelIndex(int32_t index) {
    if (index >= 0 && index < 8) return true;
    orvane::RecordFailure(ORVANE_ERROR_ARGUMENT, "index %ld is outside 0 to 7",
                          static_cast<long>(index));
    return false;
}

// A reply whose length is not the one its command has: recorded as the failure.
bool HasLength(const Reply& reply, size_t length, const char* command) {
    if (reply.length() == length) return true;
    orvane::RecordFailure(ORVANE_ERROR_REPLY, "reply \"%.64s\" to %s is not %zu characters long",
                          reply.text, command, length);
    return false;
}

// Replies to the '~' commands carry their value from this character on.
constexpr size_t kValueStart = 3;

// The values of a scan that a module takes (orvane.h's table of limits): the channel count,
// gain, trigger and scan mode travel as one digit each, the rate as a decimal number.
bool ScanValuesValid(int16_t chCnt, int16_t gain, int16_t trigMode, int32_t sampleRate,
                     int16_t scanMode) {
    constexpr const char* kFunction = "SetScanParam";
    return orvane::WithinLimits(kFunction, "chCnt", chCnt, ORVANE_CHANNELS_MIN,
                                ORVANE_CHANNELS_MAX) &&
           orvane::WithinLimits(kFunction, "sampleRate", sampleRate, ORVANE_RATE_MIN,
                                ORVANE_RATE_MAX) &&
           orvane::WithinLimits(kFunction, "gain", gain, ORVANE_CODE_MIN, ORVANE_CODE_MAX) &&
           orvane::WithinLimits(kFunction, "trigMode", trigMode, ORVANE_CODE_MIN,
                                ORVANE_CODE_MAX) &&
           orvane::WithinLimits(kFunction, "scanMode", scanMode, ORVANE_CODE_MIN, ORVANE_CODE_MAX);
}

}  // namespace

bool SetScanParam(int32_t skt, int16_t chCnt, int16_t gain, int16_t trigMode, int32_t sampleRate,
                  uint32_t targetCnt, int16_t scanMode, int16_t acqMode) {
    if (!ScanValuesValid(chCnt, gain, trigMode, sampleRate, scanMode)) return false;
    CmdHold entry(skt);
    if (!RequireEntry(entry.get(), "command", skt)) return false;
    Reply reply;

    // The content of the replies is not looked at: any reply line is acceptance.
    if (!Transact(*entry, reply, "~01PG%dC%dT%dM%d", gain, chCnt, trigMode, scanMode)) {
        return false;
    }
    entry->chCnt = chCnt;
    entry->gain = gain;
    entry->trigMode = trigMode;
    entry->scanMode = scanMode;
    Pause();

    if (!Transact(*entry, reply, "~01R%06ld", static_cast<long>(sampleRate))) return false;
    Pause();
    entry->sampleRate = sampleRate;

    if (!Transact(*entry, reply, "~01T%010lu", static_cast<unsigned long>(targetCnt))) {
        return false;
    }
    entry->targetCnt = targetCnt;
    Pause();

    // Only the two low bits of the acquisition mode go to the module; the entry keeps the
    // whole value.
    if (!Transact(*entry, reply, "~01A%d", acqMode & 3)) return false;
    entry->scanConfigured = true;
    entry->acqMode = acqMode;
    return true;
}

bool GetScanParam(int32_t skt, int16_t* chCnt, int16_t* gain, int16_t* trigMode,
                  int32_t* sampleRate, uint32_t* targetCnt, int16_t* scanMode, int16_t* acqMode) {
    for (const auto& [pointer, name] : {std::pair<const void*, const char*>{chCnt, "chCnt"},
                                        {gain, "gain"},
                                        {trigMode, "trigMode"},
                                        {sampleRate, "sampleRate"},
                                        {targetCnt, "targetCnt"},
                                        {scanMode, "scanMode"},
                                        {acqMode, "acqMode"}}) {
        if (!Require(pointer, "GetScanParam", name)) return false;
    }
    CmdHold entry(skt);
    if (!RequireEntry(entry.get(), "command", skt)) return false;
    Reply reply;

    // Only the first query decides the result; a later one that fails leaves its values
    // (out-parameters and fields) as they are.
    if (!Transact(*entry, reply, "~01P")) return false;
    *gain = static_cast<int16_t>(reply.digit(4));
    *chCnt = static_cast<int16_t>(reply.digit(6));
    *trigMode = static_cast<int16_t>(reply.digit(8));
    *scanMode = static_cast<int16_t>(reply.digit(10));
    entry->gain = *gain;
    entry->chCnt = *chCnt;
    entry->trigMode = *trigMode;
    entry->scanMode = *scanMode;
    Pause();

    int64_t number = 0;
    if (!Transact(*entry, reply, "~01R")) return true;
    if (orvane::ReadSigned(reply.from(kValueStart), &number)) {
        *sampleRate = static_cast<int32_t>(Low32(static_cast<uint64_t>(number)));
    }
    entry->sampleRate = *sampleRate;
    Pause();

    if (!Transact(*entry, reply, "~01T")) return true;
    if (orvane::ReadSigned(reply.from(kValueStart), &number)) {
        *targetCnt = Low32(static_cast<uint64_t>(number));
    }
    entry->targetCnt = *targetCnt;

    if (!Transact(*entry, reply, "~01A")) return true;
    if (orvane::ReadSigned(reply.from(kValueStart), &number)) {
        *acqMode = Low16(static_cast<uint64_t>(number));
    }
    entry->acqMode = *acqMode;
    return true;
}

bool SetRMSParam(int32_t skt, int16_t rmsPF, int16_t rmsDT) {
    CmdHold entry(skt);
    if (!RequireEntry(entry.get(), "command", skt)) return false;
    Reply reply;

    if (!Transact(*entry, reply, "~01RPF%01d", rmsPF)) return false;
    entry->rmsPF = rmsPF;
    Pause();

    if (!Transact(*entry, reply, "~01DT%05d", rmsDT)) return false;
    entry->rmsDT = rmsDT;
    Pause();
    return true;
}

bool GetRMSParam(int32_t skt, int16_t* rmsPF, int16_t* rmsDT) {
    if (!Require(rmsPF, "GetRMSParam", "rmsPF") || !Require(rmsDT, "GetRMSParam", "rmsDT")) {
        return false;
    }
    CmdHold entry(skt);
    if (!RequireEntry(entry.get(), "command", skt)) return false;
    Reply reply;

    if (!Transact(*entry, reply, "~01RP") || !HasLength(reply, 5, "~01RP")) return false;
    *rmsPF = static_cast<int16_t>(reply.digit(4));
    entry->rmsPF = *rmsPF;
    Pause();

    if (!Transact(*entry, reply, "~01DT")) return true;
    int64_t number = 0;
    if (orvane::ReadSigned(reply.from(kValueStart), &number)) {
        *rmsDT = Low16(static_cast<uint64_t>(number));
    }
    std::printf("GetRMSParam 1 %d\r\n", *rmsDT);
    entry->rmsDT = *rmsDT;
    Pause();
    return true;
}

bool SetMiddleCnt(int32_t skt, uint32_t middleCnt) {
    CmdHold entry(skt);
    if (!RequireEntry(entry.get(), "command", skt)) return false;
    Reply reply;
    if (!Transact(*entry, reply, "~01M%08lu", static_cast<unsigned long>(middleCnt))) {
        return false;
    }
    entry->middleCnt = middleCnt;
    return true;
}

bool GetMiddleCnt(int32_t skt, uint32_t* middleCnt) {
    if (!Require(middleCnt, "GetMiddleCnt", "middleCnt")) return false;
    CmdHold entry(skt);
    if (!RequireEntry(entry.get(), "command", skt)) return false;
    Reply reply;
    if (!Transact(*entry, reply, "~01M")) return false;
    uint64_t number = 0;
    if (orvane::ReadUnsigned(reply.from(kValueStart), &number)) *middleCnt = Low32(number);
    entry->middleCnt = *middleCnt;
    return true;
}

bool GetExtDevGain(int32_t skt, int32_t index, float* devGain) {
    if (!Require(devGain, "GetExtDevGain", "devGain")) return false;
    CmdHold entry(skt);
    if (!RequireEntry(entry.get(), "command", skt) || !IsChannelIndex(index)) return false;
    Reply reply;
    if (!Transact(*entry, reply, "~01ED%02d", index) || !HasLength(reply, 11, "~01ED")) {
        return false;
    }

    // The gain travels as the eight hexadecimal digits of its IEEE 754 single pattern.
    uint64_t number = 0;
    orvane::ReadHex(reply.from(kValueStart), 8, &number);
    const uint32_t pattern = Low32(number);
    float value = 0.0f;
    static_assert(sizeof value == sizeof pattern, "a gain is a 32-bit float");
    std::memcpy(&value, &pattern, sizeof value);
    *devGain = value;
    entry->extGain[index] = value;
    return true;
}

bool SetExtDevGain(int32_t skt, int32_t index, float devGain) {
    CmdHold entry(skt);
    if (!RequireEntry(entry.get(), "command", skt) || !IsChannelIndex(index)) return false;
    uint32_t pattern = 0;
    std::memcpy(&pattern, &devGain, sizeof pattern);
    Reply reply;
    if (!Transact(*entry, reply, "~01ED%02dG%08X", index, static_cast<unsigned>(pattern)) ||
        !HasLength(reply, 3, "~01ED...G")) {
        return false;
    }
    entry->extGain[index] = devGain;
    return true;
}

namespace {

// Four characters of the reply from `position` on, printed with `format` and read as a
// hexadecimal code (0 when the text begins with no hexadecimal digit).
[[gnu::format(printf, 3, 0)]] int16_t ReadCode(const Reply& reply, size_t position,
                                               const char* format) {
    char text[5];
    orvane::CopyField(reply.text, position, 4, text);
    std::printf(format, text);
    uint64_t number = 0;
    orvane::ReadHex(text, 0, &number);
    return Low16(number);
}

}  // namespace

bool ReadGainOffset(int32_t skt, int32_t index, int16_t* gainCode, int16_t* offsetCode) {
    if (!Require(gainCode, "ReadGainOffset", "gainCode") ||
        !Require(offsetCode, "ReadGainOffset", "offsetCode")) {
        return false;
    }
    CmdHold entry(skt);
    if (!RequireEntry(entry.get(), "command", skt) || !IsChannelIndex(index)) return false;
    Reply reply;
    if (!Transact(*entry, reply, "~01GC%d", index)) return false;

    // The length of the reply is not tested: missing characters make the texts shorter.
    *gainCode = ReadCode(reply, 3, "str0=%s\r\n");
    entry->gainCode[index] = *gainCode;
    *offsetCode = ReadCode(reply, 7, "str1=%s\r\n");
    entry->offsetCode[index] = *offsetCode;
    return true;
}
