// The exact bytes every command export puts on the wire, checked at the module.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "command_fixture.h"

using namespace orvane::test;

namespace {

// One row of the table: a call to make and the complete list of lines it must cause. The row says
// nothing about the call's result.
struct Wire {
    const char* name;
    // Takes the socket as an argument because the rows are built when the tests are registered,
    // before any entry exists; the test passes `skt_` in when it runs.
    std::function<bool(int32_t skt)> call;
    // In sending order. A call that sends several commands lists them all, as SetScanParam does
    // with four.
    std::vector<std::string> lines;
};

// Rows print as their names in test output.
void PrintTo(const Wire& row, std::ostream* out) {
    *out << row.name;
}

// The fixture clears the module's records after AddCmdClient, so lines sent while the entry was
// being registered never count towards a row.
class CommandTexts : public RegisteredEntryTest, public ::testing::WithParamInterface<Wire> {};

// Targets for the out-parameters of the calls in both tables. They are at namespace scope so that
// lambdas without captures can name them. No test here reads them back, so one variable may serve
// several parameters of the same call.
int16_t s16;
// A second target for calls that return a pair of 16-bit values, such as GetRMSParam and ReadDIO.
int16_t t16;
int32_t s32;
uint32_t u32;
float f32;
float values[8];
uint8_t bitsA[4];
uint8_t bitsB[4];

}  // namespace

TEST_P(CommandTexts, SendsExactlyTheseLines) {
    const Wire& row = GetParam();
    // The result is dropped on purpose: a row is about the text sent, and a call that fails on the
    // module's reply has still sent its lines.
    row.call(skt_);
    // Waits for at least the expected number of lines. If too few arrive the test ends here,
    // before the comparison.
    ASSERT_TRUE(ReceivedCount(row.lines.size()));
    // Compares the whole list, so a wrong order or an additional recorded line fails as well as a
    // wrong text.
    EXPECT_EQ(Received(), row.lines);
}

// SetScanParam takes the channel count before the gain but sends the gain first: arguments 4, 2, 1
// and mode 3 become G2C4T1M3. For acqMode, 6 & 3 gives A2 and -1 & 3 gives A3. For the outputs,
// 0x1F keeps its low digit F and 16 becomes 0, while channel 16 stays "10" and, with the 1 for
// set, ends in "101".
INSTANTIATE_TEST_SUITE_P(
    Exports, CommandTexts,
    ::testing::Values(
        // Scan parameters go out as gain, channel count, trigger and scan mode; the rate
        // padded to six digits, the target to ten, and only the two low bits of acqMode.
        Wire{"SetScanParam",
             [](int32_t s) { return SetScanParam(s, 4, 2, 1, 100, 0, 3, 6); },
             {"~01PG2C4T1M3", "~01R000100", "~01T0000000000", "~01A2"}},
        Wire{"SetScanParamWide",
             [](int32_t s) { return SetScanParam(s, 8, 9, 9, 1000000, 4294967295u, 9, -1); },
             {"~01PG9C8T9M9", "~01R1000000", "~01T4294967295", "~01A3"}},
        Wire{"GetScanParam",
             [](int32_t s) { return GetScanParam(s, &s16, &s16, &s16, &s32, &u32, &s16, &s16); },
             {"~01P", "~01R", "~01T", "~01A"}},
        Wire{"SetRMSParam",
             [](int32_t s) { return SetRMSParam(s, 3, 42); },
             {"~01RPF3", "~01DT00042"}},
        Wire{"GetRMSParam",
             [](int32_t s) { return GetRMSParam(s, &s16, &t16); },
             {"~01RP", "~01DT"}},
        Wire{"SetMiddleCnt", [](int32_t s) { return SetMiddleCnt(s, 1234); }, {"~01M00001234"}},
        Wire{"GetMiddleCnt", [](int32_t s) { return GetMiddleCnt(s, &u32); }, {"~01M"}},
        // A gain goes out as the eight uppercase hexadecimal digits of its float pattern.
        Wire{"SetExtDevGainOne",
             [](int32_t s) { return SetExtDevGain(s, 0, 1.0f); },
             {"~01ED00G3F800000"}},
        Wire{"SetExtDevGainNegative",
             [](int32_t s) { return SetExtDevGain(s, 7, -2.5f); },
             {"~01ED07GC0200000"}},
        Wire{"GetExtDevGain", [](int32_t s) { return GetExtDevGain(s, 5, &f32); }, {"~01ED05"}},
        Wire{"ReadGainOffset",
             [](int32_t s) { return ReadGainOffset(s, 3, &s16, &t16); },
             {"~01GC3"}},
        Wire{"ReadAI", [](int32_t s) { return ReadAI(s, values); }, {"#01"}},
        Wire{"ReadDIO", [](int32_t s) { return ReadDIO(s, &s16, &t16, bitsA, bitsB); }, {"@01"}},
        // Outputs are masked to one hexadecimal digit.
        Wire{"WriteDOMasked", [](int32_t s) { return WriteDO(s, 0x1F); }, {"@01AF"}},
        Wire{"WriteDOSixteen", [](int32_t s) { return WriteDO(s, 16); }, {"@01A0"}},
        // A channel is named in hexadecimal, unmasked, and followed by 1 (set) or 0.
        Wire{"WriteDOBitOn", [](int32_t s) { return WriteDOBit(s, 3, true); }, {"#01A31"}},
        Wire{"WriteDOBitOff", [](int32_t s) { return WriteDOBit(s, 3, false); }, {"#01A30"}},
        Wire{"WriteDOBitHex", [](int32_t s) { return WriteDOBit(s, 11, true); }, {"#01AB1"}},
        Wire{"WriteDOBitUnmasked", [](int32_t s) { return WriteDOBit(s, 16, true); }, {"#01A101"}},
        Wire{"StartQuelmScan", [](int32_t s) { return StartQuelmScan(s); }, {"~01S"}},
        Wire{"StopQuelmScan", [](int32_t s) { return StopQuelmScan(s); }, {"~01Z"}},
        Wire{"TransmitData", [](int32_t s) { return TransmitData(s); }, {"~01E"}},
        Wire{"GetTotalReadCnt", [](int32_t s) { return GetTotalReadCnt(s, &u32); }, {"~01N"}},
        Wire{"ResetOrvane", [](int32_t s) { return ResetOrvane(s); }, {"Q"}},
        Wire{"Reboot", [](int32_t s) { return Reboot(s); }, {"Q"}}),
    [](const ::testing::TestParamInfo<Wire>& info) { return info.param.name; });

namespace {

// A call that must fail before anything goes to the module.
struct Refused {
    // Becomes part of the test's name, so it must be unique within one instantiation. GetScanParam
    // can appear in two of them because their prefixes differ.
    const char* name;
    // Receives the valid socket of the registered entry; the lambda itself spoils the one argument
    // the row is about.
    std::function<bool(int32_t skt)> call;
};

// Rows print as their names in test output.
void PrintTo(const Refused& row, std::ostream* out) {
    *out << row.name;
}

// The entry is registered and its module is running, so a refusal comes from the row's bad
// argument and not from a lost connection.
class RefusedCalls : public RegisteredEntryTest, public ::testing::WithParamInterface<Refused> {};

// A socket that no command entry has.
int32_t Unknown(int32_t skt) {
    // Derived from the live socket, so it differs from it whatever number the system gave: 5
    // becomes 1005. It stays non-negative, like a real socket.
    return skt + 1000;
}

}  // namespace

TEST_P(RefusedCalls, FailWithoutSendingOrChangingTheEntry) {
    // Taken before the call as a copy of the bytes, since `entry_` points at the live entry that
    // the call could alter.
    const std::string before = SettingsBytes(*entry_);
    EXPECT_FALSE(GetParam().call(skt_));
    // Covers the whole settings range, so a change to a field unrelated to the call is caught too.
    EXPECT_EQ(SettingsBytes(*entry_), before);
    // Nothing was sent: the next command is the first thing the module receives.
    ASSERT_TRUE(StopQuelmScan(skt_));
    // A line from the refused call would stand in front of this one. That holds for the
    // StopQuelmScan row as well: its own "~01Z" would make two elements.
    EXPECT_EQ(Received(), std::vector<std::string>{"~01Z"});
}

// Every other argument is acceptable here, so only the socket lookup can cause the refusal.
INSTANTIATE_TEST_SUITE_P(
    UnknownSocket, RefusedCalls,
    ::testing::Values(
        Refused{"SetScanParam",
                [](int32_t s) { return SetScanParam(Unknown(s), 4, 2, 1, 100, 0, 3, 6); }},
        Refused{"GetScanParam",
                [](int32_t s) {
                    // The pointers are all valid, which keeps this row apart from the one with a
                    // missing out-parameter.
                    return GetScanParam(Unknown(s), &s16, &s16, &s16, &s32, &u32, &s16, &s16);
                }},
        Refused{"SetRMSParam", [](int32_t s) { return SetRMSParam(Unknown(s), 1, 1); }},
        Refused{"GetRMSParam", [](int32_t s) { return GetRMSParam(Unknown(s), &s16, &t16); }},
        Refused{"SetMiddleCnt", [](int32_t s) { return SetMiddleCnt(Unknown(s), 1); }},
        Refused{"GetMiddleCnt", [](int32_t s) { return GetMiddleCnt(Unknown(s), &u32); }},
        Refused{"GetExtDevGain", [](int32_t s) { return GetExtDevGain(Unknown(s), 0, &f32); }},
        Refused{"SetExtDevGain", [](int32_t s) { return SetExtDevGain(Unknown(s), 0, 1.0f); }},
        Refused{"ReadGainOffset",
                [](int32_t s) { return ReadGainOffset(Unknown(s), 0, &s16, &t16); }},
        Refused{"ReadAI", [](int32_t s) { return ReadAI(Unknown(s), values); }},
        Refused{"ReadDIO", [](int32_t s) { return ReadDIO(Unknown(s), &s16, &t16, bitsA, bitsB); }},
        Refused{"WriteDO", [](int32_t s) { return WriteDO(Unknown(s), 1); }},
        Refused{"WriteDOBit", [](int32_t s) { return WriteDOBit(Unknown(s), 1, true); }},
        Refused{"StartQuelmScan", [](int32_t s) { return StartQuelmScan(Unknown(s)); }},
        Refused{"StopQuelmScan", [](int32_t s) { return StopQuelmScan(Unknown(s)); }},
        Refused{"TransmitData", [](int32_t s) { return TransmitData(Unknown(s)); }},
        Refused{"GetTotalReadCnt", [](int32_t s) { return GetTotalReadCnt(Unknown(s), &u32); }},
        Refused{"ResetOrvane", [](int32_t s) { return ResetOrvane(Unknown(s)); }},
        Refused{"Reboot", [](int32_t s) { return Reboot(Unknown(s)); }}),
    [](const ::testing::TestParamInfo<Refused>& info) { return info.param.name; });

// The gain arrays have eight elements: an index outside 0..7 never reaches them.
INSTANTIATE_TEST_SUITE_P(
    IndexOutOfRange, RefusedCalls,
    ::testing::Values(
        Refused{"GetExtDevGain8", [](int32_t s) { return GetExtDevGain(s, 8, &f32); }},
        Refused{"GetExtDevGainMinus1", [](int32_t s) { return GetExtDevGain(s, -1, &f32); }},
        Refused{"SetExtDevGain8", [](int32_t s) { return SetExtDevGain(s, 8, 1.0f); }},
        Refused{"SetExtDevGainMinus1", [](int32_t s) { return SetExtDevGain(s, -1, 1.0f); }},
        Refused{"ReadGainOffset8", [](int32_t s) { return ReadGainOffset(s, 8, &s16, &t16); }},
        Refused{"ReadGainOffsetMinus1",
                [](int32_t s) { return ReadGainOffset(s, -1, &s16, &t16); }}),
    [](const ::testing::TestParamInfo<Refused>& info) { return info.param.name; });

// A missing out-parameter is refused before anything is sent.
INSTANTIATE_TEST_SUITE_P(
    MissingOutParameter, RefusedCalls,
    ::testing::Values(
        Refused{
            "GetScanParam",
            [](int32_t s) { return GetScanParam(s, &s16, &s16, &s16, &s32, &u32, &s16, nullptr); }},
        Refused{"GetRMSParam", [](int32_t s) { return GetRMSParam(s, nullptr, &t16); }},
        Refused{"GetMiddleCnt", [](int32_t s) { return GetMiddleCnt(s, nullptr); }},
        Refused{"GetExtDevGain", [](int32_t s) { return GetExtDevGain(s, 0, nullptr); }},
        Refused{"ReadGainOffset", [](int32_t s) { return ReadGainOffset(s, 0, &s16, nullptr); }},
        Refused{"ReadAI", [](int32_t s) { return ReadAI(s, nullptr); }},
        Refused{"ReadDIO", [](int32_t s) { return ReadDIO(s, &s16, &t16, bitsA, nullptr); }},
        Refused{"GetTotalReadCnt", [](int32_t s) { return GetTotalReadCnt(s, nullptr); }}),
    [](const ::testing::TestParamInfo<Refused>& info) { return info.param.name; });
