/*
 * Pins down the bit, scaling and float-pattern conversions with tables of inputs and results.
 * Scaling is compared exactly with a double formula rounded once to float, and bit patterns are
 * compared as integers, since float comparison would hide differences in zeros and NaNs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "OrvaneLogger/util.hpp"

TEST(ToBinary, StoresEachBitAsAByteAndRepeatsFromBit32) {
    struct Case {
        uint32_t value;
        int16_t count;
        std::vector<unsigned char> bits;
    } cases[] = {
        {5, 4, {1, 0, 1, 0}},
        {0x80000001u, 34, {}},  // filled below: bit 31 set, then the pattern repeats
        {0xFFFFFFFFu, 3, {1, 1, 1}},
        {0, 2, {0, 0}},
    };
    cases[1].bits.assign(34, 0);
    // Bit 0 and bit 31 are set in the value; index 32 repeats bit 0, and index 33 repeats bit 1,
    // which is clear.
    cases[1].bits[0] = cases[1].bits[31] = cases[1].bits[32] = 1;
    for (const auto& c : cases) {
        // Four extra bytes of 0xEE show a write past the count, since the bits themselves are
        // stored as 0 or 1.
        std::vector<unsigned char> out(c.bits.size() + 4, 0xEE);
        toBinary(c.value, c.count, out.data());
        for (size_t i = 0; i < c.bits.size(); ++i)
            EXPECT_EQ(out[i], c.bits[i]) << c.value << " bit " << i;
        for (size_t i = c.bits.size(); i < out.size(); ++i)
            EXPECT_EQ(out[i], 0xEE) << "written past the count";
    }
}

TEST(ToBinary, ACountOfZeroOrLessWritesNothing) {
    for (int16_t count : {int16_t{0}, int16_t{-1}, int16_t{-32768}}) {
        unsigned char out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        toBinary(0xFFFFFFFFu, count, out);
        for (unsigned char b : out) EXPECT_EQ(b, 0xEE) << count;
    }
}

TEST(ToScale, MapsTheInputRangeOntoTheOutputRangeInDoublePrecision) {
    struct Case {
        float value, inMin, inMax, outMin, outMax;
    } cases[] = {
        {0, -32768, 32767, -10, 10},
        {-32768, -32768, 32767, -10, 10},
        {32767, -32768, 32767, -10, 10},
        {65534, -32768, 32767, -10, 10},  // beyond inMax: extrapolates along the line
        {1, 0, 3, 0, 1},
    };
    for (const auto& c : cases) {
        float result = -1;
        toScale(c.value, c.inMin, c.inMax, c.outMin, c.outMax, &result);
        // The line is anchored at outMax, and exact equality depends on this order of operations.
        // For 65534: 10 - (32767 - 65534) / 65535 * 20 is about 19.9998.
        const double expected = double(c.outMax) - (double(c.inMax) - double(c.value)) /
                                                       (double(c.inMax) - double(c.inMin)) *
                                                       (double(c.outMax) - double(c.outMin));
        EXPECT_EQ(result, static_cast<float>(expected)) << c.value;
    }
    float result = 0;
    toScale(-32768, -32768, 32767, -10, 10, &result);
    EXPECT_FLOAT_EQ(result, -10.0f);
    // Code 0 lies half a step above the middle of -32768 to 32767, so it gives 10 / 65535, about
    // 0.000153, and not 0.
    toScale(0, -32768, 32767, -10, 10, &result);
    EXPECT_NEAR(result, 0.000153, 1e-6);
}

TEST(ToScale, RoundsOnceToFloatWhereFloatArithmeticWouldDiffer) {
    // In float, 1/3 is rounded before the product and the difference: the result then
    // differs from the double evaluation rounded once.
    float result = 0;
    toScale(1, 0, 3, 0, 1, &result);
    // Float arithmetic rounds 2/3 up to about 0.66666669, leaving 0.33333331; the double result
    // rounds to 0.33333334.
    const float inFloat = 1.0f - (3.0f - 1.0f) / (3.0f - 0.0f) * (1.0f - 0.0f);
    const float once = static_cast<float>(1.0 - 2.0 / 3.0);
    ASSERT_NE(inFloat, once) << "the case no longer tells the two evaluations apart";
    EXPECT_EQ(result, once);
}

TEST(ToScale, EqualBoundsGiveInfinityOrNanWithoutTrapping) {
    float result = 0;
    toScale(5, 5, 5, 0, 10, &result);  // 0 / 0
    EXPECT_TRUE(std::isnan(result));
    toScale(4, 5, 5, 0, 10, &result);  // 1 / 0, times 10, taken from 10
    EXPECT_TRUE(std::isinf(result));
    EXPECT_LT(result, 0);
}

TEST(FloatBits, PassThroughUntouchedBothWays) {
    struct Case {
        float value;
        uint32_t bits;
    } cases[] = {
        {1.0f, 0x3F800000u},  {-0.0f, 0x80000000u},    {0.0f, 0u},
        {-2.5f, 0xC0200000u}, {INFINITY, 0x7F800000u}, {1e-45f, 0x00000001u},
    };
    // 1e-45f becomes the smallest subnormal, so its pattern 1 would turn into 0 if subnormals were
    // flushed to zero.
    for (const auto& c : cases) {
        EXPECT_EQ(FloatToHex(c.value), c.bits) << c.value;
        const float back = HexToFloat(c.bits);
        uint32_t backBits = 0;
        // Comparing the copied bits and not the float tells -0.0 from 0.0, which compare equal as
        // floats.
        std::memcpy(&backBits, &back, sizeof backBits);
        EXPECT_EQ(backBits, c.bits) << std::hex << c.bits;
    }
    // NaN payloads, quiet and signalling, keep every bit.
    for (uint32_t nan : {0x7FC00001u, 0x7F800001u, 0xFFFFFFFFu}) {
        EXPECT_EQ(FloatToHex(HexToFloat(nan)), nan) << std::hex << nan;
    }
}
