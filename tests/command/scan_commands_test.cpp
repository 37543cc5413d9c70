// The scan configuration exports against the simulated module: what they read out of the
// replies, which fields they keep in step and when, and how they end on a failed step.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "command_fixture.h"

using namespace orvane::test;

namespace {

using ScanCommands = RegisteredEntryTest;

// The scan settings of an entry, compared as a whole.
struct ScanFields {
    int32_t chCnt, gain, trigMode, scanMode, sampleRate;
    uint32_t targetCnt;
    int32_t acqMode;
    bool scanConfigured;

    bool operator==(const ScanFields& o) const {
        return chCnt == o.chCnt && gain == o.gain && trigMode == o.trigMode &&
               scanMode == o.scanMode && sampleRate == o.sampleRate && targetCnt == o.targetCnt &&
               acqMode == o.acqMode && scanConfigured == o.scanConfigured;
    }
};

void PrintTo(const ScanFields& f, std::ostream* out) {
    *out << "chCnt " << f.chCnt << " gain " << f.gain << " trigMode " << f.trigMode << " scanMode "
         << f.scanMode << " sampleRate " << f.sampleRate << " targetCnt " << f.targetCnt
         << " acqMode " << f.acqMode << " scanConfigured " << f.scanConfigured;
}

ScanFields ScanFieldsOf(const OrvaneCmd& e) {
    return {e.chCnt,      e.gain,      e.trigMode, e.scanMode,
            e.sampleRate, e.targetCnt, e.acqMode,  e.scanConfigured};
}

}  // namespace

// What the module takes in, it gives back: the fields follow both directions.
TEST_F(ScanCommands, ScanParametersWrittenAreReadBack) {
    ASSERT_TRUE(SetScanParam(skt_, 4, 2, 1, 2500, 123456, 3, 6));
    // acqMode keeps the whole value, though only its two low bits (2) were sent.
    EXPECT_EQ(ScanFieldsOf(*entry_), (ScanFields{4, 2, 1, 3, 2500, 123456, 6, true}));

    entry_->chCnt = entry_->gain = entry_->trigMode = entry_->scanMode = 0;
    entry_->sampleRate = entry_->acqMode = 0;
    entry_->targetCnt = 0;
    int16_t chCnt = 0, gain = 0, trigMode = 0, scanMode = 0, acqMode = 0;
    int32_t sampleRate = 0;
    uint32_t targetCnt = 0;
    ASSERT_TRUE(
        GetScanParam(skt_, &chCnt, &gain, &trigMode, &sampleRate, &targetCnt, &scanMode, &acqMode));
    const ScanFields readBack{chCnt,      gain,      trigMode, scanMode,
                              sampleRate, targetCnt, acqMode,  true};
    EXPECT_EQ(readBack, (ScanFields{4, 2, 1, 3, 2500, 123456, 2, true}));
    EXPECT_EQ(ScanFieldsOf(*entry_), readBack);
}

// A step without a reply ends the sequence: the fields of the steps already answered keep
// their new values, the rest and scanConfigured keep the old ones.
TEST_F(ScanCommands, SetScanParamStopsAtTheFirstUnansweredStep) {
    module_->OverrideReplyFor("~01R", "");  // no reply
    EXPECT_FALSE(SetScanParam(skt_, 4, 2, 1, 2500, 123456, 3, 6));
    EXPECT_EQ(ScanFieldsOf(*entry_), (ScanFields{4, 2, 1, 3, 100, 0, 0, false}));
    EXPECT_EQ(Received(), (std::vector<std::string>{"~01PG2C4T1M3", "~01R002500"}));
}

TEST_F(ScanCommands, SetScanParamWhoseLastStepFailsLeavesItUnconfigured) {
    module_->OverrideReplyFor("~01A", "");  // no reply
    EXPECT_FALSE(SetScanParam(skt_, 4, 2, 1, 2500, 123456, 3, 6));
    EXPECT_EQ(ScanFieldsOf(*entry_), (ScanFields{4, 2, 1, 3, 2500, 123456, 0, false}));
}

// Positions past the end of a short "~01P" reply read as NUL, which gives -48.
TEST_F(ScanCommands, AShortScanReplyGivesMinus48ForEachMissingDigit) {
    module_->OverrideReplyFor("~01P", "!01G2C\r");
    int16_t chCnt = 0, gain = 0, trigMode = 0, scanMode = 0, acqMode = 0;
    int32_t sampleRate = 0;
    uint32_t targetCnt = 0;
    ASSERT_TRUE(
        GetScanParam(skt_, &chCnt, &gain, &trigMode, &sampleRate, &targetCnt, &scanMode, &acqMode));
    EXPECT_EQ(gain, 2);
    EXPECT_EQ(chCnt, -48);
    EXPECT_EQ(trigMode, -48);
    EXPECT_EQ(scanMode, -48);
    EXPECT_EQ(entry_->chCnt, -48);
    EXPECT_EQ(entry_->scanMode, -48);
}

// Only the first query decides: a later one unanswered still gives true, with what the
// queries before it delivered and the rest untouched.
TEST_F(ScanCommands, GetScanParamWithALaterQueryUnansweredDeliversWhatCameBefore) {
    ASSERT_TRUE(SetScanParam(skt_, 4, 2, 1, 2500, 123456, 3, 1));
    module_->clearRecords();
    module_->OverrideReplyFor("~01R", "");  // no reply
    int16_t chCnt = 0, gain = 0, trigMode = 0, scanMode = 0, acqMode = 77;
    int32_t sampleRate = 77;
    uint32_t targetCnt = 77;
    entry_->sampleRate = 55;
    ASSERT_TRUE(
        GetScanParam(skt_, &chCnt, &gain, &trigMode, &sampleRate, &targetCnt, &scanMode, &acqMode));
    EXPECT_EQ(chCnt, 4);
    EXPECT_EQ(scanMode, 3);
    EXPECT_EQ(sampleRate, 77);
    EXPECT_EQ(targetCnt, 77u);
    EXPECT_EQ(acqMode, 77);
    EXPECT_EQ(entry_->sampleRate, 55);
    EXPECT_EQ(Received(), (std::vector<std::string>{"~01P", "~01R"}));
}

TEST_F(ScanCommands, RmsParametersWrittenAreReadBack) {
    ASSERT_TRUE(SetRMSParam(skt_, 3, 420));
    EXPECT_EQ(entry_->rmsPF, 3);
    EXPECT_EQ(entry_->rmsDT, 420);
    int16_t rmsPF = 0, rmsDT = 0;
    std::string out = CaptureStdout([&] { ASSERT_TRUE(GetRMSParam(skt_, &rmsPF, &rmsDT)); });
    EXPECT_EQ(rmsPF, 3);
    EXPECT_EQ(rmsDT, 420);
    EXPECT_EQ(out, "GetRMSParam 1 420\r\n");
}

TEST_F(ScanCommands, SetRmsParamWhoseSecondStepFailsKeepsTheFirst) {
    module_->OverrideReplyFor("~01DT", "");  // no reply
    EXPECT_FALSE(SetRMSParam(skt_, 3, 420));
    EXPECT_EQ(entry_->rmsPF, 3);
    EXPECT_EQ(entry_->rmsDT, 1);
}

// "~01RP" must be answered with exactly five characters; anything else changes nothing and
// sends no second query.
TEST_F(ScanCommands, AnRmsReplyOfTheWrongLengthFails) {
    for (const char* raw : {"!013\r", "!01033\r"}) {
        module_->clearRecords();
        module_->OverrideReplyFor("~01RP", raw);
        const std::string before = SettingsBytes(*entry_);
        int16_t rmsPF = 77, rmsDT = 77;
        EXPECT_FALSE(GetRMSParam(skt_, &rmsPF, &rmsDT)) << raw;
        EXPECT_EQ(rmsPF, 77);
        EXPECT_EQ(rmsDT, 77);
        EXPECT_EQ(SettingsBytes(*entry_), before);
        EXPECT_EQ(Received(), std::vector<std::string>{"~01RP"});
    }
    module_->OverrideReplyFor("~01RP", "!0107\r");
    int16_t rmsPF = 0, rmsDT = 0;
    ASSERT_TRUE(GetRMSParam(skt_, &rmsPF, &rmsDT));
    EXPECT_EQ(rmsPF, 7);
}

TEST_F(ScanCommands, GetRmsParamWithTheSecondQueryUnansweredLeavesRmsDt) {
    module_->OverrideReplyFor("~01RP", "!0105\r");
    module_->OverrideReplyFor("~01DT", "");  // no reply
    int16_t rmsPF = 0, rmsDT = 77;
    std::string out = CaptureStdout([&] { EXPECT_TRUE(GetRMSParam(skt_, &rmsPF, &rmsDT)); });
    EXPECT_EQ(rmsPF, 5);
    EXPECT_EQ(rmsDT, 77);
    EXPECT_EQ(entry_->rmsPF, 5);
    EXPECT_EQ(entry_->rmsDT, 1);
    EXPECT_EQ(out, "");
}

TEST_F(ScanCommands, MiddleCountWrittenIsReadBack) {
    ASSERT_TRUE(SetMiddleCnt(skt_, 4000000000u));
    EXPECT_EQ(entry_->middleCnt, 4000000000u);
    entry_->middleCnt = 0;
    uint32_t middleCnt = 0;
    ASSERT_TRUE(GetMiddleCnt(skt_, &middleCnt));
    EXPECT_EQ(middleCnt, 4000000000u);
    EXPECT_EQ(entry_->middleCnt, 4000000000u);
}

TEST_F(ScanCommands, SetMiddleCntUnansweredFailsAndKeepsTheField) {
    module_->OverrideReplyFor("~01M", "");  // no reply
    EXPECT_FALSE(SetMiddleCnt(skt_, 5));
    EXPECT_EQ(entry_->middleCnt, 0u);
}

namespace {

// Numbers that do not fit their destination are cut to its width; a reply without a
// number leaves the out-parameter as it was.
struct Parsed {
    const char* name;
    const char* command;  // the query whose reply is replaced
    const char* raw;
    int64_t expected;
};

// Rows print as their names in test output.
void PrintTo(const Parsed& row, std::ostream* out) {
    *out << row.name;
}

class ScanReplyNumbers : public RegisteredEntryTest,
                         public ::testing::WithParamInterface<Parsed> {};

}  // namespace

TEST_P(ScanReplyNumbers, AreReadAsTheirConversionReadsThem) {
    const Parsed& row = GetParam();
    module_->OverrideReplyFor(row.command, row.raw);
    const std::string command = row.command;
    if (command == "~01M") {
        uint32_t middleCnt = 77;
        ASSERT_TRUE(GetMiddleCnt(skt_, &middleCnt));
        EXPECT_EQ(middleCnt, static_cast<uint32_t>(row.expected));
        EXPECT_EQ(entry_->middleCnt, middleCnt);
    } else if (command == "~01DT") {
        module_->OverrideReplyFor("~01RP", "!0101\r");
        int16_t rmsPF = 0, rmsDT = 77;
        CaptureStdout([&] { ASSERT_TRUE(GetRMSParam(skt_, &rmsPF, &rmsDT)); });
        EXPECT_EQ(rmsDT, row.expected);
        EXPECT_EQ(entry_->rmsDT, rmsDT);
    } else {
        int16_t chCnt = 0, gain = 0, trigMode = 0, scanMode = 0, acqMode = 77;
        int32_t sampleRate = 77;
        uint32_t targetCnt = 77;
        ASSERT_TRUE(GetScanParam(skt_, &chCnt, &gain, &trigMode, &sampleRate, &targetCnt, &scanMode,
                                 &acqMode));
        if (command == "~01R") {
            EXPECT_EQ(sampleRate, row.expected);
            EXPECT_EQ(entry_->sampleRate, sampleRate);
        } else if (command == "~01T") {
            EXPECT_EQ(targetCnt, static_cast<uint32_t>(row.expected));
            EXPECT_EQ(entry_->targetCnt, targetCnt);
        } else {
            EXPECT_EQ(acqMode, row.expected);
            EXPECT_EQ(entry_->acqMode, acqMode);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ScanReplyNumbers,
    ::testing::Values(
        Parsed{"MiddleLeadingBlanks", "~01M", "!01  0042\r", 42},
        Parsed{"MiddleStopsAtTheFirstNonDigit", "~01M", "!0112x34\r", 12},
        Parsed{"MiddleNoNumber", "~01M", "!01abc\r", 77},
        Parsed{"MiddleMinusOneWraps", "~01M", "!01-1\r", 4294967295LL},
        Parsed{"MiddleOverflowCut", "~01M", "!0199999999999\r", 99999999999LL & 0xFFFFFFFF},
        Parsed{"MiddleBeyond64Bits", "~01M", "!01999999999999999999999\r", 0xFFFFFFFFLL},
        Parsed{"RateNegative", "~01R", "!01-250\r", -250},
        Parsed{"RateNoNumber", "~01R", "!01\r", 77},
        Parsed{"TargetCut", "~01T", "!014294967297\r", 1},
        Parsed{"AcqModeLow16Bits", "~01A", "!0170000\r", 70000 - 65536},
        Parsed{"AcqModeNegativeLow16Bits", "~01A", "!01-70000\r", -70000 + 131072 - 65536},
        Parsed{"RmsDtLow16Bits", "~01DT", "!01 65537\r", 1},
        Parsed{"RmsDtNoNumber", "~01DT", "!01-\r", 77}),
    [](const ::testing::TestParamInfo<Parsed>& info) { return info.param.name; });

TEST_F(ScanCommands, ExternalGainWrittenIsReadBack) {
    ASSERT_TRUE(SetExtDevGain(skt_, 6, -2.5f));
    EXPECT_EQ(entry_->extGain[6], -2.5f);
    entry_->extGain[6] = 0.0f;
    float gain = 0.0f;
    ASSERT_TRUE(GetExtDevGain(skt_, 6, &gain));
    EXPECT_EQ(gain, -2.5f);
    EXPECT_EQ(entry_->extGain[6], -2.5f);
}

// The gain reply is exactly 11 characters: "!01" and eight hexadecimal digits.
TEST_F(ScanCommands, AnExternalGainReplyOfTheWrongLengthFails) {
    entry_->extGain[2] = 9.0f;
    for (const char* raw : {"!013F80000\r", "!013F8000000\r"}) {
        module_->OverrideReplyFor("~01ED02", raw);
        float gain = 7.0f;
        EXPECT_FALSE(GetExtDevGain(skt_, 2, &gain)) << raw;
        EXPECT_EQ(gain, 7.0f);
        EXPECT_EQ(entry_->extGain[2], 9.0f);
    }
    module_->OverrideReplyFor("~01ED02", "!013F800000\r");
    float gain = 7.0f;
    ASSERT_TRUE(GetExtDevGain(skt_, 2, &gain));
    EXPECT_EQ(gain, 1.0f);
    // No hexadecimal digit at all reads as the pattern 0.
    module_->OverrideReplyFor("~01ED02", "!01zzzzzzzz\r");
    ASSERT_TRUE(GetExtDevGain(skt_, 2, &gain));
    EXPECT_EQ(gain, 0.0f);
}

// Setting a gain needs a reply of exactly three characters.
TEST_F(ScanCommands, SettingAnExternalGainNeedsAThreeCharacterReply) {
    entry_->extGain[0] = 9.0f;
    for (const char* raw : {"!0\r", "!01x\r"}) {
        module_->OverrideReplyFor("~01ED00G", raw);
        EXPECT_FALSE(SetExtDevGain(skt_, 0, 1.0f)) << raw;
        EXPECT_EQ(entry_->extGain[0], 9.0f);
    }
    module_->OverrideReplyFor("~01ED00G", "!01\r");
    ASSERT_TRUE(SetExtDevGain(skt_, 0, 1.0f));
    EXPECT_EQ(entry_->extGain[0], 1.0f);
}

TEST_F(ScanCommands, GainAndOffsetCodesAreReadAsHexadecimal) {
    module_->OverrideReplyFor("~01GC5", "!01A5F3001C\r");
    int16_t gainCode = 0, offsetCode = 0;
    std::string out =
        CaptureStdout([&] { ASSERT_TRUE(ReadGainOffset(skt_, 5, &gainCode, &offsetCode)); });
    EXPECT_EQ(gainCode, static_cast<int16_t>(0xA5F3));
    EXPECT_EQ(offsetCode, 0x1C);
    EXPECT_EQ(entry_->gainCode[5], static_cast<int16_t>(0xA5F3));
    EXPECT_EQ(entry_->offsetCode[5], 0x1C);
    EXPECT_EQ(out, "str0=A5F3\r\nstr1=001C\r\n");
}

// A 7-character reply holds the gain code only: the offset text is empty and gives 0.
TEST_F(ScanCommands, AShortGainOffsetReplyGivesAnEmptyOffset) {
    module_->OverrideReplyFor("~01GC1", "!0112AB\r");
    int16_t gainCode = 0, offsetCode = 77;
    std::string out =
        CaptureStdout([&] { ASSERT_TRUE(ReadGainOffset(skt_, 1, &gainCode, &offsetCode)); });
    EXPECT_EQ(gainCode, 0x12AB);
    EXPECT_EQ(offsetCode, 0);
    EXPECT_EQ(entry_->offsetCode[1], 0);
    EXPECT_EQ(out, "str0=12AB\r\nstr1=\r\n");
}
