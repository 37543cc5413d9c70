/*
 * Checks the conversions between wide text and its narrow form in the ANSI code page. WStrlen
 * gives the bytes the narrow form needs, WideToChar fills a buffer of that size, and CharToWide
 * leads back. The expected bytes are UTF-8, so the tests that convert text skip under another code
 * page.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "OrvaneLogger/util.hpp"
#include "support/platform_facts.h"

namespace {

// Texts with one, two, three and four UTF-8 bytes per character.
const std::wstring kWideTexts[] = {
    L"",
    L"abc",
    L"Gr\u00FC\u00DFe",
    L"\u65E5\u672C\u8A9E \u0394\u03B5\u03BB\u03C4\u03B1",
    L"\U0001F600 ok \u20AC",
};
// Entry i is the narrow form of kWideTexts[i], so both tables must change together. Octal escapes
// end after three digits, which keeps the 'e' behind \237 a letter.
const std::string kNarrowTexts[] = {
    "",
    "abc",
    "Gr\303\274\303\237e",
    "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xCE\x94\xCE\xB5\xCE\xBB\xCF\x84\xCE\xB1",
    "\xF0\x9F\x98\x80 ok \xE2\x82\xAC",
};

}  // namespace

TEST(WStrlen, CountsTheBytesOfTheAnsiFormWithItsTerminator) {
    if (orvane::test::AnsiCodePage() != 65001) {
        GTEST_SKIP() << "UTF-8 expectations; the ANSI code page here is "
                     << orvane::test::AnsiCodePage();
    }
    for (size_t i = 0; i < std::size(kWideTexts); ++i) {
        std::wstring wide = kWideTexts[i];
        // The third text has 5 characters but 7 bytes, as two of them take two each, so WStrlen
        // gives 8.
        EXPECT_EQ(WStrlen(&wide[0]), kNarrowTexts[i].size() + 1) << kNarrowTexts[i];
    }
    std::wstring empty;
    // An empty text still needs its terminator, so 0 is left to mean a null text.
    EXPECT_EQ(WStrlen(&empty[0]), 1u);
    EXPECT_EQ(WStrlen(nullptr), 0u);
}

TEST(WideText, RoundTripsThroughTheNarrowFormWritingExactlyWhatIsNeeded) {
    if (orvane::test::AnsiCodePage() != 65001) {
        GTEST_SKIP() << "UTF-8 expectations; the ANSI code page here is "
                     << orvane::test::AnsiCodePage();
    }
    for (size_t i = 0; i < std::size(kWideTexts); ++i) {
        std::wstring wide = kWideTexts[i];
        const unsigned int size = WStrlen(&wide[0]);
        std::vector<char> narrow(size + 4, '#');
        WideToChar(&wide[0], narrow.data());
        EXPECT_EQ(std::string(narrow.data()), kNarrowTexts[i]);
        // The four extra places catch a conversion that writes more than WStrlen announced.
        for (size_t j = size; j < narrow.size(); ++j) EXPECT_EQ(narrow[j], '#') << "past WStrlen";

        std::vector<wchar_t> back(wide.size() + 4, L'#');
        CharToWide(narrow.data(), back.data());
        EXPECT_EQ(std::wstring(back.data()), kWideTexts[i]) << kNarrowTexts[i];
        for (size_t j = wide.size() + 1; j < back.size(); ++j) EXPECT_EQ(back[j], L'#');
    }
}

TEST(WideText, WhatTheCodePageCannotHoldBecomesAQuestionMark) {
    if (orvane::test::AnsiCodePage() != 65001) {
        GTEST_SKIP() << "UTF-8 expectations; the ANSI code page here is "
                     << orvane::test::AnsiCodePage();
    }
    std::wstring wide = L"a";
    wide += static_cast<wchar_t>(0xD800);  // a lone surrogate is no character
    wide += L"b";
    char narrow[8] = {};
    WideToChar(&wide[0], narrow);
    EXPECT_STREQ(narrow, "a?b");

    std::string bytes = "x\xFFy";  // not UTF-8
    wchar_t back[8] = {};
    // Only the bad byte is replaced; the y behind it is still read.
    CharToWide(&bytes[0], back);
    EXPECT_EQ(std::wstring(back), L"x?y");
}

TEST(WideText, NullTextsWriteNothing) {
    char narrow[2] = {'#', '#'};
    WideToChar(nullptr, narrow);
    // Not even a terminator is written, so after a null text the buffer keeps its old content.
    EXPECT_EQ(narrow[0], '#');
    wchar_t wide[2] = {L'#', L'#'};
    CharToWide(nullptr, wide);
    EXPECT_EQ(wide[0], L'#');
}
