// The I/O and control exports against the simulated module: how the inputs are read out
// of the replies, the one reply mark that is tested, and the results that ignore the
// module's answer.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "command_fixture.h"

using namespace orvane::test;

namespace {

using IoCommands = RegisteredEntryTest;

// A "#01" reply and the eight values read from it.
struct Analog {
    const char* name;
    std::string raw;
    std::vector<float> values;
};

// Rows print as their names in test output.
void PrintTo(const Analog& row, std::ostream* out) {
    *out << row.name;
}

class ReadAIFields : public RegisteredEntryTest, public ::testing::WithParamInterface<Analog> {};

}  // namespace

// Field i is characters 7i..7i+6; one working value is carried from field to field, so a
// field without a number repeats the value before it (0.0 for the first).
TEST_P(ReadAIFields, CutsSevenCharacterFieldsAndCarriesTheLastValue) {
    const Analog& row = GetParam();
    module_->OverrideReplyFor("#01", row.raw);
    const std::string before = SettingsBytes(*entry_);
    float values[8];
    ASSERT_TRUE(ReadAI(skt_, values));
    EXPECT_EQ(std::vector<float>(values, values + 8), row.values);
    EXPECT_EQ(SettingsBytes(*entry_), before);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ReadAIFields,
    ::testing::Values(
        Analog{"EightFields",
               "+1.2500-3.5000 0.0001+9.9999  12.50-0.0000+7.0000   1e2 \r",
               {1.25f, -3.5f, 0.0001f, 9.9999f, 12.5f, -0.0f, 7.0f, 100.0f}},
        // 20 characters: fields 0 and 1, field 2 from characters 14 to 19, then repeats.
        Analog{"TwentyCharacters",
               "+1.2500-3.5000 42.75\r",
               {1.25f, -3.5f, 42.75f, 42.75f, 42.75f, 42.75f, 42.75f, 42.75f}},
        Analog{"FirstFieldWithoutANumber",
               "!abcdef+1.5000xxxxxxx+2.5000\r",
               {0.0f, 1.5f, 1.5f, 2.5f, 2.5f, 2.5f, 2.5f, 2.5f}},
        // A number is never read across the end of its field.
        Analog{"DigitsAcrossAFieldEnd",
               "1234567890\r",
               {1234567.0f, 890.0f, 890.0f, 890.0f, 890.0f, 890.0f, 890.0f, 890.0f}},
        Analog{"EmptyReply", "\r", {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}}),
    [](const ::testing::TestParamInfo<Analog>& info) { return info.param.name; });

TEST_F(IoCommands, ReadAIWithoutAReplyFailsAndLeavesTheValues) {
    module_->OverrideReplyFor("#01", "");  // no reply
    float values[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    EXPECT_FALSE(ReadAI(skt_, values));
    EXPECT_EQ(std::vector<float>(values, values + 8), std::vector<float>(8, 7.0f));
}

// Character 1 is port B, character 2 port A, each taken as a digit and split into bits.
TEST_F(IoCommands, ReadDIOSplitsBothPortsIntoBits) {
    module_->OverrideReplyFor("@01", "!53\r");
    int16_t ioA = 0, ioB = 0;
    uint8_t bitsA[4] = {9, 9, 9, 9}, bitsB[4] = {9, 9, 9, 9};
    ASSERT_TRUE(ReadDIO(skt_, &ioA, &ioB, bitsA, bitsB));
    EXPECT_EQ(ioB, 5);
    EXPECT_EQ(std::vector<uint8_t>(bitsB, bitsB + 4), (std::vector<uint8_t>{1, 0, 1, 0}));
    EXPECT_EQ(ioA, 3);
    EXPECT_EQ(std::vector<uint8_t>(bitsA, bitsA + 4), (std::vector<uint8_t>{1, 1, 0, 0}));
}

TEST_F(IoCommands, ReadDIOWithATwoCharacterReplyReadsPortAAsMinus48) {
    module_->OverrideReplyFor("@01", "!F\r");
    int16_t ioA = 0, ioB = 0;
    uint8_t bitsA[4] = {9, 9, 9, 9}, bitsB[4] = {9, 9, 9, 9};
    ASSERT_TRUE(ReadDIO(skt_, &ioA, &ioB, bitsA, bitsB));
    EXPECT_EQ(ioA, -48);
    EXPECT_EQ(std::vector<uint8_t>(bitsA, bitsA + 4), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(ioB, 'F' - '0');  // 22: no range test
    EXPECT_EQ(std::vector<uint8_t>(bitsB, bitsB + 4), (std::vector<uint8_t>{0, 1, 1, 0}));
}

TEST_F(IoCommands, TheTotalReadCountNeedsTheReplyMark) {
    module_->OverrideReplyFor("~01N", "!01123456\r");
    uint32_t count = 0;
    ASSERT_TRUE(GetTotalReadCnt(skt_, &count));
    EXPECT_EQ(count, 123456u);

    for (const char* raw : {"?01999\r", "01999\r", "\r"}) {
        module_->OverrideReplyFor("~01N", raw);
        count = 77;
        EXPECT_FALSE(GetTotalReadCnt(skt_, &count)) << raw;
        EXPECT_EQ(count, 77u);
    }
    // With the mark but without a number the count stays as it was.
    module_->OverrideReplyFor("~01N", "!01\r");
    count = 77;
    EXPECT_TRUE(GetTotalReadCnt(skt_, &count));
    EXPECT_EQ(count, 77u);
}

// These report only that the entry exists: a module that does not answer changes nothing.
TEST_F(IoCommands, ControlCommandsSucceedWithoutAnAnswer) {
    const std::vector<std::function<bool()>> calls = {
        [&] { return WriteDO(skt_, 5); },     [&] { return WriteDOBit(skt_, 2, true); },
        [&] { return StartQuelmScan(skt_); }, [&] { return TransmitData(skt_); },
        [&] { return StopQuelmScan(skt_); },  [&] { return ResetOrvane(skt_); },
    };
    module_->DropReplies(static_cast<int>(calls.size()));
    for (size_t i = 0; i < calls.size(); ++i) EXPECT_TRUE(calls[i]()) << i;
    EXPECT_EQ(Received(),
              (std::vector<std::string>{"@01A5", "#01A21", "~01S", "~01E", "~01Z", "Q"}));
}

// Reboot and ResetOrvane send the same command; only Reboot reports the missing answer.
TEST_F(IoCommands, RebootReportsAMissingAnswerWhereResetDoesNot) {
    module_->DropReplies(2);
    EXPECT_FALSE(Reboot(skt_));
    EXPECT_TRUE(ResetOrvane(skt_));
    EXPECT_TRUE(Reboot(skt_));  // answered again
    EXPECT_EQ(Received(), (std::vector<std::string>{"Q", "Q", "Q"}));
}
