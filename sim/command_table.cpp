/*
 * Interprets one command line for the simulated module, updates the scan state and builds the
 * reply. ExecuteCommand strips the prefix and hands the rest to the handler for that prefix. The
 * handlers start from the error reply and replace it only once a command has parsed, so unknown or
 * malformed input is answered with an error. Starting or stopping a scan is merely requested
 * through the result's action, which ServeCommands carries out afterwards. Nothing here locks:
 * ServeCommands holds the module's mutex while the state is read and changed.
 */
#include "sim/command_table.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace orvane::sim {

namespace {

// Strict number readers: the whole text must be the number, and it must fit.
bool ParseUnsigned(const std::string& text, uint64_t limit, uint64_t* value) {
    // Twenty digits are enough for the largest 64-bit value; longer text is refused even when it
    // is only leading zeros.
    if (text.empty() || text.size() > 20) return false;
    uint64_t result = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tests for overflow before multiplying. With limit 2147483647 and result 214748364, a
        // digit 7 passes, since 2147483640 / 10 is 214748364, but a digit 8 gives 214748363 and is
        // refused. The limit must be at least 9, or the subtraction could wrap.
        if (result > (limit - digit) / 10) return false;
        result = result * 10 + digit;
    }
    *value = result;
    return true;
}

bool ParseSigned(const std::string& text, int32_t* value) {
    const bool negative = !text.empty() && text[0] == '-';
    uint64_t magnitude = 0;
    // The negative range reaches one further, so -2147483648 is accepted while 2147483648 is not.
    // The sign is applied in 64 bits because that magnitude does not fit an int32_t.
    const uint64_t limit = negative ? 2147483648ull : 2147483647ull;
    if (!ParseUnsigned(negative ? text.substr(1) : text, limit, &magnitude)) return false;
    *value = negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude))
                      : static_cast<int32_t>(magnitude);
    return true;
}

bool ParseHex(const std::string& text, size_t maxDigits, uint32_t* value) {
    // Callers pass at most 8 digits, which fill 32 bits exactly; a larger maxDigits would let the
    // shift below drop high digits.
    if (text.empty() || text.size() > maxDigits) return false;
    uint32_t result = 0;
    for (char c : text) {
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else
            return false;
        result = (result << 4) | digit;
    }
    *value = result;
    return true;
}

// On a mismatch rest is left untouched, so it is meaningful only after a true result.
bool StartsWith(const std::string& text, const char* prefix, std::string* rest) {
    const size_t length = std::strlen(prefix);
    if (text.compare(0, length, prefix) != 0) return false;
    *rest = text.substr(length);
    return true;
}

// One character that the library reads back as `value` (its code minus '0').
char ValueChar(int value) {
    // 78 is the last value with a printable ASCII character: '0' + 78 is '~'. A value of 5 gives
    // '5' and 10 gives ':'.
    return value >= 0 && value <= 78 ? static_cast<char>('0' + value) : '?';
}

// A number in exactly seven characters, as the analog reply's fixed fields need.
std::string SevenCharacters(float value) {
    char text[64];
    // Gives up decimals until the text fits: 1.5 becomes "+01.500", 123.456 becomes "+123.46" and
    // 12345.6 becomes "+012346".
    for (int decimals = 3; decimals >= 0; --decimals) {
        std::snprintf(text, sizeof text, "%+07.*f", decimals, static_cast<double>(value));
        if (std::strlen(text) == 7) return text;
    }
    // Even without decimals the number is too wide, so it is clamped to the largest value of its
    // sign that fits.
    return value < 0 ? "-999999" : "+999999";
}

std::string Formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Formatted(const char* format, ...) {
    // Longer output is cut to 159 characters by vsnprintf, so a new reply format has to fit.
    char text[160];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

constexpr const char* kOk = "!01\r";

// "G%dC%dT%dM%d" of the scan-parameter command.
bool ParseScanParameters(const std::string& text, ScanState& state) {
    // The letters must come in this order, each with its number, as in "G1C8T0M2".
    const char letters[] = {'G', 'C', 'T', 'M'};
    int32_t values[4];
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        if (at >= text.size() || text[at] != letters[i]) return false;
        size_t end = at + 1;
        // This only finds where the number ends. A misplaced minus sign, as in "1-2", or a missing
        // number is refused by ParseSigned.
        while (end < text.size() && (text[end] == '-' || (text[end] >= '0' && text[end] <= '9')))
            ++end;
        if (!ParseSigned(text.substr(at + 1, end - at - 1), &values[i])) return false;
        at = end;
    }
    if (at != text.size()) return false;
    // The state is written only after the whole text has parsed, so a malformed command changes
    // none of the four settings.
    state.gain = values[0];
    state.chCnt = values[1];
    state.trigMode = values[2];
    state.scanMode = values[3];
    return true;
}

// The numeric settings that a '~' command reads with its bare name and sets with the name
// followed by a number. The names "RP" and "RPF" come before "R" in the dispatch below.
struct NumericSetting {
    const char* name;
    const char* queryReply;  // takes a long (signed) or an unsigned long
    // Exactly one of the two member pointers is set in each entry. It selects the parser and the
    // argument type, which must agree with the conversion in queryReply.
    int ScanState::*signedField;
    uint32_t ScanState::*unsignedField;
};

// The first name that matches the start of a command wins. None of these is a prefix of another; a
// longer name added later must precede its own prefix.
const NumericSetting kNumericSettings[] = {
    {"R", "!01%06ld\r", &ScanState::sampleRate, nullptr},
    {"T", "!01%010lu\r", nullptr, &ScanState::targetCnt},
    {"A", "!01%ld\r", &ScanState::acqMode, nullptr},
    {"DT", "!01%05ld\r", &ScanState::rmsDT, nullptr},
    {"M", "!01%08lu\r", nullptr, &ScanState::middleCnt},
};

// Reads or sets one numeric setting; false when `command` names none of them.
bool NumericCommand(const std::string& command, ScanState& state, CommandResult* result) {
    for (const NumericSetting& setting : kNumericSettings) {
        std::string rest;
        if (!StartsWith(command, setting.name, &rest)) continue;
        if (rest.empty()) {
            result->reply =
                setting.signedField
                    ? Formatted(setting.queryReply, static_cast<long>(state.*setting.signedField))
                    : Formatted(setting.queryReply,
                                static_cast<unsigned long>(state.*setting.unsignedField));
            return true;
        }
        int32_t number = 0;
        uint64_t unsignedNumber = 0;
        if (setting.signedField && ParseSigned(rest, &number)) {
            state.*setting.signedField = number;
            result->reply = kOk;
        } else if (setting.unsignedField && ParseUnsigned(rest, 0xFFFFFFFFull, &unsignedNumber)) {
            state.*setting.unsignedField = static_cast<uint32_t>(unsignedNumber);
            result->reply = kOk;
        }
        // A known name with a bad number still counts as handled, so the error reply that the
        // caller put into result stands.
        return true;
    }
    return false;
}

// The order of the tests matters. NumericCommand claims every command that begins with one of its
// names, so a new command starting with R, T, A, DT or M must be tested before it.
CommandResult TildeCommand(const std::string& command, ScanState& state, uint64_t sentInScan) {
    CommandResult result{ErrorReply()};
    std::string rest;
    int32_t number = 0;
    uint64_t unsignedNumber = 0;
    if (command == "P") {
        result.reply = Formatted("!01G%cC%cT%cM%c\r", ValueChar(state.gain), ValueChar(state.chCnt),
                                 ValueChar(state.trigMode), ValueChar(state.scanMode));
    } else if (StartsWith(command, "PG", &rest)) {
        // StartsWith has removed the "G" along with the "P", and ParseScanParameters expects it,
        // so it is put back.
        if (ParseScanParameters("G" + rest, state)) result.reply = kOk;
    } else if (command == "RP") {
        result.reply = Formatted("!01P%c\r", ValueChar(state.rmsPF));
    } else if (StartsWith(command, "RPF", &rest)) {
        if (ParseSigned(rest, &number)) {
            state.rmsPF = number;
            result.reply = kOk;
        }
    } else if (NumericCommand(command, state, &result)) {
        // Done: a read or a set of R, T, A, DT or M.
    } else if (StartsWith(command, "ED", &rest)) {
        // "ED%02d" reads a gain, "ED%02dG%08X" sets one.
        uint32_t bits = 0;
        // The index takes exactly two digits and must be below 8. Setting needs 11 characters, two
        // for the index, one 'G' and eight hex digits: "ED03G3F800000" stores 0x3F800000 in entry
        // 3.
        if (rest.size() >= 2 && ParseUnsigned(rest.substr(0, 2), 99, &unsignedNumber) &&
            unsignedNumber < 8) {
            const size_t index = static_cast<size_t>(unsignedNumber);
            if (rest.size() == 2) {
                result.reply =
                    Formatted("!01%08X\r", static_cast<unsigned>(state.extGainBits[index]));
            } else if (rest.size() == 11 && rest[2] == 'G' && ParseHex(rest.substr(3), 8, &bits)) {
                state.extGainBits[index] = bits;
                result.reply = kOk;
            }
        }
    } else if (StartsWith(command, "GC", &rest)) {
        // Unlike "ED", the index may have any width up to the parser's limit, so "GC3" and "GC03"
        // read the same entry.
        if (ParseUnsigned(rest, 0xFFFFFFFFull, &unsignedNumber) && unsignedNumber < 8) {
            const size_t index = static_cast<size_t>(unsignedNumber);
            result.reply = Formatted("!01%04X%04X\r", static_cast<unsigned>(state.gainCode[index]),
                                     static_cast<unsigned>(state.offsetCode[index]));
        }
    } else if (command == "S") {
        // ServeCommands starts the scan before it sends this reply, and does so even when the
        // reply knobs drop the reply.
        result = {kOk, ScanAction::kStart};
    } else if (command == "Z") {
        result = {kOk, ScanAction::kStop};
    } else if (command == "E") {
        // Acknowledged without touching the state or requesting an action.
        result.reply = kOk;
    } else if (command == "N") {
        result.reply = Formatted("!01%lu\r", static_cast<unsigned long>(sentInScan));
    }
    return result;
}

// "#01" reads the analog inputs; "#01A%X1" / "#01A%X0" sets or clears one output.
CommandResult HashCommand(const std::string& command, ScanState& state) {
    CommandResult result{ErrorReply()};
    std::string rest;
    uint32_t channel = 0;
    if (command.empty()) {
        result.reply.clear();
        // The fields follow one another without separators, so a reader can split them only by
        // their fixed width of seven.
        for (float value : state.analogIn) result.reply += SevenCharacters(value);
        result.reply += "\r";
    } else if (StartsWith(command, "A", &rest) && rest.size() >= 2 &&
               (rest.back() == '0' || rest.back() == '1') &&
               ParseHex(rest.substr(0, rest.size() - 1), 8, &channel) && channel < 32) {
        // The last character is the new level and the hex digits before it are the channel: "A1F1"
        // sets output 31 and "A50" clears output 5. The channel check above keeps the shift within
        // 32 bits.
        const uint32_t bit = 1u << channel;
        state.outputs = rest.back() == '1' ? (state.outputs | bit) : (state.outputs & ~bit);
        result.reply = kOk;
    }
    return result;
}

// "@01" reads the digital inputs; "@01A%X" sets all outputs.
CommandResult AtCommand(const std::string& command, ScanState& state) {
    CommandResult result{ErrorReply()};
    std::string rest;
    uint32_t outputs = 0;
    if (command.empty()) {
        // digitalB goes out first, then digitalA.
        result.reply = Formatted("!%c%c\r", ValueChar(state.digitalB), ValueChar(state.digitalA));
    } else if (StartsWith(command, "A", &rest) && ParseHex(rest, 8, &outputs)) {
        // Replaces all outputs at once: "A0F" turns on outputs 0 to 3 and turns off the others.
        state.outputs = outputs;
        result.reply = kOk;
    }
    return result;
}

}  // namespace

// The prefixes are case-sensitive and must start the line. sentInScan is the caller's count, used
// only to answer "~01N".
CommandResult ExecuteCommand(const std::string& line, ScanState& state, uint64_t sentInScan) {
    std::string command;
    if (StartsWith(line, "~01", &command)) return TildeCommand(command, state, sentInScan);
    if (StartsWith(line, "#01", &command)) return HashCommand(command, state);
    if (StartsWith(line, "@01", &command)) return AtCommand(command, state);
    // "Q" resets the module: it stops a running scan and keeps its settings.
    if (line == "Q") return {kOk, ScanAction::kStop};
    return {ErrorReply()};
}

}  // namespace orvane::sim
