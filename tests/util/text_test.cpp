/*
 * Checks Mid, which copies part of a text into a caller's buffer, and Split, which breaks a text
 * into rows of 256 characters. Neither is told how large its output is, so most tests fill the
 * buffer with '#' first and check which places changed as well as what was written. Split also
 * changes its input, so it is given a std::string of the test's own, and the table needs a row for
 * each token.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "OrvaneLogger/util.hpp"

namespace {

// Mid's exact writes: `expected` is what out holds afterwards, marker bytes included.
void ExpectBytes(const char* out, const std::string& expected, const std::string& what) {
    // The length is explicit, so NULs and markers are compared too. A comparison as C strings
    // would stop at the first NUL and miss a wrong padding.
    EXPECT_EQ(std::string(out, expected.size()), expected) << what;
}

}  // namespace

// For "abc", start 1 and length 5, "bc" is copied, three NULs fill up the length and one more
// terminates it. That makes six bytes, so the last two markers stay.
TEST(Mid, CopiesPadsWithNulsAndWritesExactlyLengthPlusOneBytes) {
    struct Case {
        const char* source;
        int start;
        int length;
        std::string expected;  // the first 8 bytes of out, which starts as "########"
    } cases[] = {
        {"abc", 1, 5, std::string("bc\0\0\0\0##", 8)},
        {"abcdef", 2, 3, std::string("cde\0####", 8)},
        {"abc", 0, 3, std::string("abc\0####", 8)},
        {"abc", 3, 2, std::string("\0\0\0#####", 8)},  // start at the terminator
        {"abc", 1, 0, std::string("\0#######", 8)},
        // A start outside the source copies nothing; the length is still padded.
        {"abc", 4, 2, std::string("\0\0\0#####", 8)},
        {"abc", 1000000, 2, std::string("\0\0\0#####", 8)},
        {"abc", -1, 2, std::string("\0\0\0#####", 8)},
        // A negative length writes nothing at all.
        {"abc", 0, -1, std::string("########", 8)},
        {"abc", 0, -100, std::string("########", 8)},
    };
    for (const auto& c : cases) {
        char out[16];
        std::memset(out, '#', sizeof out);
        std::string source = c.source;
        Mid(&source[0], c.start, c.length, out);
        ExpectBytes(
            out, c.expected,
            std::string(c.source) + " " + std::to_string(c.start) + " " + std::to_string(c.length));
    }
}

TEST(Split, TokenisesAtAnyDelimiterWithoutEmptyTokens) {
    struct Case {
        std::string text;
        const char* delimiters;
        std::vector<std::string> tokens;
    } cases[] = {
        {"192.168.0.10", ".", {"192", "168", "0", "10"}},
        {"..a..b..", ".", {"a", "b"}},
        {"", ".", {}},
        {"....", ".", {}},
        {"C:\\data\\run1\\file.bin", "\\", {"C:", "data", "run1", "file.bin"}},
        {"a b,,c ,d", " ,", {"a", "b", "c", "d"}},
        {"no delimiter", ".", {"no delimiter"}},
        {"abc", "", {"abc"}},
    };
    for (auto& c : cases) {
        char rows[8][256];
        std::memset(rows, '#', sizeof rows);
        std::string text = c.text;
        const int count = Split(&text[0], const_cast<char*>(c.delimiters), rows);
        // This has to be an ASSERT: the loop below indexes the expected tokens by count, and a
        // count too high would read past them.
        ASSERT_EQ(count, static_cast<int>(c.tokens.size())) << c.text;
        for (int i = 0; i < count; ++i) EXPECT_STREQ(rows[i], c.tokens[i].c_str()) << c.text;
        // Rows past the last token are left as they were.
        for (int i = count; i < 8; ++i) EXPECT_EQ(rows[i][0], '#') << c.text << " row " << i;
    }
}

TEST(Split, OverwritesTheDelimiterThatEndsEachTokenWithANul) {
    char rows[4][256];
    std::string text = "..a..b..";
    ASSERT_EQ(Split(&text[0], const_cast<char*>("."), rows), 2);
    // Only the first delimiter behind a token is overwritten, at places 3 and 6. The leading ones
    // and the second of a pair are skipped and keep their dots.
    EXPECT_EQ(text, std::string("..a\0.b\0.", 8));
}

TEST(Split, CutsATokenLongerThan255CharactersAndGoesOn) {
    char rows[3][256];
    std::memset(rows, '#', sizeof rows);
    // The 45 characters beyond 255 are dropped and do not spill into the next row. The 255 y's
    // just fit, with the terminator in the row's last place.
    std::string text = std::string(300, 'x') + "." + std::string(255, 'y') + ".z";
    ASSERT_EQ(Split(&text[0], const_cast<char*>("."), rows), 3);
    EXPECT_EQ(std::string(rows[0]), std::string(255, 'x'));
    EXPECT_EQ(std::string(rows[1]), std::string(255, 'y'));
    EXPECT_STREQ(rows[2], "z");
}

TEST(Split, NullArgumentsAreHandled) {
    char rows[2][256] = {};
    EXPECT_EQ(Split(nullptr, const_cast<char*>("."), rows), 0);
    std::string text = "a.b";
    EXPECT_EQ(Split(&text[0], nullptr, rows), 1);  // no delimiters: one token
    EXPECT_STREQ(rows[0], "a.b");
}
