// Values outside the table of limits in orvane.h: every function refuses them with
// ORVANE_ERROR_ARGUMENT and a reason that names the value and its range, and sends nothing.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "command_fixture.h"

using namespace orvane::test;

namespace {

struct Refusal {
    const char* name;
    std::function<bool(int32_t skt, char* address)> call;  // true: the call was refused
    const char* reason;                                    // a part of the reason
};

std::ostream& operator<<(std::ostream& out, const Refusal& r) {
    return out << r.name;
}

bool ScanRefused(int32_t skt, int16_t chCnt, int16_t gain, int16_t trigMode, int32_t rate,
                 int16_t scanMode) {
    return !SetScanParam(skt, chCnt, gain, trigMode, rate, 0, scanMode, 0);
}

class ArgumentLimits : public RegisteredEntryTest, public ::testing::WithParamInterface<Refusal> {};

}  // namespace

TEST_P(ArgumentLimits, AreRefusedWithTheirRangeAndNothingIsSent) {
    const Refusal& row = GetParam();
    EXPECT_TRUE(row.call(skt_, Address()));
    char reason[512] = {};
    EXPECT_EQ(GetOrvaneLastError(reason, sizeof reason), ORVANE_ERROR_ARGUMENT) << reason;
    EXPECT_NE(std::string(reason).find(row.reason), std::string::npos) << reason;
    EXPECT_TRUE(Received().empty());
    // The values at the ends of each range are taken.
    ASSERT_TRUE(SetScanParam(skt_, ORVANE_CHANNELS_MIN, ORVANE_CODE_MAX, ORVANE_CODE_MIN,
                             ORVANE_RATE_MAX, 0, ORVANE_CODE_MAX, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Functions, ArgumentLimits,
    ::testing::Values(
        Refusal{"NoChannels", [](int32_t s, char*) { return ScanRefused(s, 0, 0, 0, 1000, 0); },
                "SetScanParam: chCnt 0 is outside 1 to 8"},
        Refusal{"NineChannels", [](int32_t s, char*) { return ScanRefused(s, 9, 0, 0, 1000, 0); },
                "SetScanParam: chCnt 9 is outside 1 to 8"},
        Refusal{"RateZero", [](int32_t s, char*) { return ScanRefused(s, 8, 0, 0, 0, 0); },
                "sampleRate 0 is outside 1 to 1000000"},
        Refusal{"RateTooHigh", [](int32_t s, char*) { return ScanRefused(s, 8, 0, 0, 1000001, 0); },
                "sampleRate 1000001 is outside 1 to 1000000"},
        Refusal{"GainOfTwoDigits",
                [](int32_t s, char*) { return ScanRefused(s, 8, 10, 0, 100, 0); },
                "gain 10 is outside 0 to 9"},
        Refusal{"NegativeTrigger",
                [](int32_t s, char*) { return ScanRefused(s, 8, 0, -1, 100, 0); },
                "trigMode -1 is outside 0 to 9"},
        Refusal{"ScanModeOfTwoDigits",
                [](int32_t s, char*) { return ScanRefused(s, 8, 0, 0, 100, 12); },
                "scanMode 12 is outside 0 to 9"},
        Refusal{"CommandPortBeyond16Bits",
                [](int32_t, char* a) { return AddCmdClient(a, 9999 + 65536) == -1; },
                "port 75535 is outside 1 to 65535"},
        Refusal{"DataPortZero", [](int32_t, char* a) { return AddDataClient(a, 0) == -1; },
                "port 0 is outside 1 to 65535"},
        Refusal{"NegativeConnectLimit",
                [](int32_t, char* a) { return AddCmdClientWithin(a, 9999, -5) == -1; },
                "AddCmdClientWithin: connect time-out -5 ms is outside 0 to 3600000 ms"},
        Refusal{"ConnectLimitPastAnHour",
                [](int32_t, char* a) { return AddDataClientWithin(a, 10000, 3600001) == -1; },
                "AddDataClientWithin: connect time-out 3600001 ms"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return info.param.name; });
