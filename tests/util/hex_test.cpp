#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <string>
#include <thread>

#include "OrvaneLogger/util.hpp"

TEST(HexStrToLong, ReadsHexTextIntoAll32Bits) {
    struct Case {
        std::string text;
        uint32_t value;
    } cases[] = {
        {"DEADBEEF", 0xDEADBEEFu},
        {"deadbeef", 0xDEADBEEFu},
        {"7fFfFfFf", 0x7FFFFFFFu},
        {"10", 0x10u},
        {"0x10", 0u},  // read as 0x0x10: the scan stops after the first 0
        {"", 0u},
        {"zz", 0u},
        {"12g4", 0x12u},
        {"123456789", 0x23456789u},  // more than 8 digits: the low 32 bits
        // Longer than the scratch buffer: only the first 13 characters are read.
        {"00000000000012345678", 0x1u},
        {std::string(5000, 'F'), 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        uint32_t value = 0xA5A5A5A5u;
        HexStrToLong(&text[0], &value);
        EXPECT_EQ(value, c.value) << c.text.substr(0, 40);
    }
}

TEST(HexStrToByte, StoresTheLow8BitsAndWritesOnlyOneByte) {
    struct Case {
        const char* text;
        unsigned char value;
    } cases[] = {
        {"1FF", 0xFF}, {"ff", 0xFF},
        {"0A", 0x0A},  {"7", 0x07},
        {"", 0x00},    {"0x1F", 0x00},
        {"-1", 0x00},  {"0123456789ABCDEF", 0xBC},  // the first 13 characters: ...ABC
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        unsigned char bytes[2] = {0xEE, 0xEE};
        HexStrToByte(&text[0], bytes);
        EXPECT_EQ(bytes[0], c.value) << c.text;
        EXPECT_EQ(bytes[1], 0xEE) << c.text;
    }
}

TEST(ToByteArr, SkipsTheLeadingCharacterAndReadsDigitPairs) {
    struct Case {
        const char* text;
        int16_t count;
        std::string bytes;  // what the first 4 bytes hold afterwards, from "\xEE\xEE\xEE\xEE"
    } cases[] = {
        {"!0aFF", 2, "\x0A\xFF\xEE\xEE"},
        {"!0aFF", 1, "\x0A\xEE\xEE\xEE"},
        {"!0aFF", 0, "\xEE\xEE\xEE\xEE"},
        {"!0aFF", -3, "\xEE\xEE\xEE\xEE"},
        {"#01x2", 2, std::string("\x01\x00\xEE\xEE", 4)},  // "x2" starts with a non-digit
        // A text that ends early is not read past its end: a cut pair reads what is left,
        // and the bytes behind the end become 0.
        {"!0aF", 3, std::string("\x0A\x0F\x00\xEE", 4)},
        {"", 2, std::string("\x00\x00\xEE\xEE", 4)},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        unsigned char out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        toByteArr(&text[0], out, c.count);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), c.bytes)
            << c.text << " count " << c.count;
    }
}

TEST(LongtoHexStr, WritesUpperCaseTwosComplementWithoutLeadingZeros) {
    struct Case {
        int32_t value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {255, "FF"},
        {-1, "FFFFFFFF"},
        {0x1234abcd, "1234ABCD"},
        {INT_MIN, "80000000"},
        {INT_MAX, "7FFFFFFF"},
        {16, "10"},
    };
    for (const auto& c : cases) EXPECT_STREQ(LongtoHexStr(c.value), c.text) << c.value;
}

TEST(LongtoHexStr, TheNextCallOnTheSameThreadOverwritesTheBuffer) {
    char* first = LongtoHexStr(255);
    char* second = LongtoHexStr(-1);
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "FFFFFFFF");
}

TEST(LongtoHexStr, ThreadsHaveBuffersOfTheirOwn) {
    // Each thread takes its result, lets the other one call, and then checks that its own
    // result is still there, many times over.
    std::atomic<int> turn{0};
    const int rounds = 2000;
    auto run = [&](int self, int32_t value, const char* text, bool* intact, char** buffer) {
        *intact = true;
        for (int round = 0; round < rounds; ++round) {
            while (turn.load() != 2 * round + self) std::this_thread::yield();
            *buffer = LongtoHexStr(value);
            turn.fetch_add(1);
            while (turn.load() < 2 * round + 2) std::this_thread::yield();
            if (std::string(*buffer) != text) *intact = false;
        }
    };
    bool intactA = false, intactB = false;
    char* bufferA = nullptr;
    char* bufferB = nullptr;
    std::thread a(run, 0, int32_t{0x0A0A}, "A0A", &intactA, &bufferA);
    std::thread b(run, 1, int32_t{-2}, "FFFFFFFE", &intactB, &bufferB);
    a.join();
    b.join();
    EXPECT_TRUE(intactA);
    EXPECT_TRUE(intactB);
    EXPECT_NE(bufferA, bufferB);
}
