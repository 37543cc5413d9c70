// The JSON the tool writes (summaries, run metadata) reads back as written and is valid
// UTF-8 whatever bytes its strings hold, and texts that are not JSON (invalid UTF-8
// included) are refused with a message and the member they went wrong in, rather than half
// read.
#include "tools/base/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

using orvane::tools::Json;
using orvane::tools::JsonQuote;

namespace {

TEST(Json, WrittenValuesReadBack) {
    Json files = Json::Array();
    files.Push("2024_01_01_00_00/a \"b\"\\c.bin");
    files.Push("tab\tnew line\n\x01");
    Json object = Json::Object();
    object.Set("samples", static_cast<uint64_t>(5408239904ull));  // beyond 32 bits
    object.Set("rate", 1234.5);
    object.Set("third", 1.0 / 3.0);
    object.Set("packet_mode", false);
    object.Set("end_time", nullptr);
    object.Set("files", files);
    object.Set("name", "\xc3\xa9t\xc3\xa9");  // UTF-8 passes through
    for (int indent : {0, 2}) {
        Json back;
        std::string error;
        ASSERT_TRUE(Json::Parse(object.Write(indent), &back, &error)) << error;
        EXPECT_EQ(back.Write(indent), object.Write(indent));
        EXPECT_EQ(back["samples"].AsInteger(), 5408239904ll);
        EXPECT_EQ(back["third"].AsNumber(), 1.0 / 3.0);
        EXPECT_TRUE(back["end_time"].IsNull());
        EXPECT_EQ(back["files"].items()[1].AsString(), "tab\tnew line\n\x01");
        EXPECT_TRUE(back["missing"].IsNull());
    }
    Json escaped;
    std::string error;
    ASSERT_TRUE(Json::Parse(R"(["\u00e9\ud83d\ude00\/"])", &escaped, &error)) << error;
    EXPECT_EQ(escaped.items()[0].AsString(), "\xc3\xa9\xf0\x9f\x98\x80/");
}

TEST(Json, TextsThatAreNotJsonAreRefused) {
    const char* broken[] = {
        "",       "{",      "{\"a\" 1}", "{\"a\": 1,}", "[1 2]", "[1,]",
        "\"open", "01x",    "-",         "1.",          "1e",    "tru",
        "{a: 1}", "\"\t\"", "\"\\x\"",   "\"\\u12\"",   "[] []", "{\"a\": [}",
    };
    for (const char* text : broken) {
        Json value;
        std::string error;
        EXPECT_FALSE(Json::Parse(text, &value, &error)) << text;
        EXPECT_NE(error, "") << text;
    }
    // Deep nesting is refused, not followed until the stack runs out.
    Json value;
    std::string error;
    EXPECT_FALSE(Json::Parse(std::string(100000, '['), &value, &error));
}

// Each invalid byte, overlong or cut-off sequence and encoded surrogate is written as
// U+FFFD, in keys as in values; valid characters pass unescaped, control characters as
// escapes. What is written reads back as the repaired text.
TEST(Json, WrittenTextsAreValidUtf8) {
    const std::string r = "\xef\xbf\xbd";  // U+FFFD
    const struct {
        const char* what;
        std::string text, literal;
    } cases[] = {
        {"lone high surrogate", "a\xed\xa0\x80z", "\"a" + r + r + r + "z\""},
        {"lone low surrogate", "\xed\xbf\xbf", "\"" + r + r + r + "\""},
        {"invalid bytes", "\xff\xfe", "\"" + r + r + "\""},
        {"overlong encodings", "\xc0\xaf\xe0\x80\xaf", "\"" + r + r + r + r + r + "\""},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\"" + r + r + r + r + "\""},
        {"cut-off at the end", "ok\xf0\x9f\x98", "\"ok" + r + "\""},
        {"continuation alone", "\x80x", "\"" + r + "x\""},
        {"NUL", std::string("a\0b", 3), "\"a\\u0000b\""},
        {"control characters", "\x01\x1f\x7f\t\n\r\b\f", "\"\\u0001\\u001f\x7f\\t\\n\\r\\b\\f\""},
        {"quotes and backslashes", "\"\\/", "\"\\\"\\\\/\""},
        {"2-, 3- and 4-byte characters", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
         "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JsonQuote(c.text), c.literal) << c.what;
        Json object = Json::Object();
        object.Set(c.text, c.text);
        const std::string written = object.Write();
        EXPECT_EQ(written, "{" + c.literal + ":" + c.literal + "}") << c.what;
        Json back;
        std::string error;
        ASSERT_TRUE(Json::Parse(written, &back, &error)) << c.what << ": " << error;
        Json literal;
        ASSERT_TRUE(Json::Parse(c.literal, &literal, &error)) << c.what << ": " << error;
        EXPECT_EQ(back.keys().at(0), literal.AsString()) << c.what;
        EXPECT_EQ(back.items().at(0).AsString(), literal.AsString()) << c.what;
        EXPECT_EQ(orvane::tools::ValidUtf8(c.text), literal.AsString()) << c.what;
    }
    // A long text is written whole.
    const std::string longText(1 << 20, 'x');
    EXPECT_EQ(JsonQuote(longText), "\"" + longText + "\"");
}

// Invalid UTF-8 and lone surrogate escapes are not JSON; the message tells what and where,
// and `field` the member it is in.
TEST(Json, InvalidTextIsRefusedWithItsMember) {
    const struct {
        std::string text, field;
    } cases[] = {
        {R"({"text": "\ud800"})", "text"},
        {R"({"text": "\udc00"})", "text"},
        {R"({"text": "\ud800\u0041"})", "text"},
        {"{\"text\": \"\xff\"}", "text"},
        {"{\"text\": \"\xed\xa0\x80\"}", "text"},
        {"{\"text\": \"\xc0\xaf\"}", "text"},
        {"{\"modules\": [{\"name\": \"a\"}, {\"name\": \"\xfe\"}]}", "modules[1].name"},
        {"{\"a\": {\"b\": [1, [2, \"\xff\"]]}}", "a.b[1][1]"},
        {"{\"\xff\": 1}", ""},  // in a key: the object it is in
        {"[\"\\udfff\"]", "[0]"},
        {"\"\xff\"", ""},
    };
    for (const auto& c : cases) {
        Json value;
        std::string error, field = "unset";
        EXPECT_FALSE(Json::Parse(c.text, &value, &error, &field)) << c.text;
        EXPECT_NE(error.find(" at character "), std::string::npos) << error;
        EXPECT_EQ(error.find('\xff'), std::string::npos) << error;  // not the bad bytes
        EXPECT_EQ(field, c.field) << c.text << ": " << error;
    }
    // A pair of surrogate escapes is one character.
    Json pair;
    std::string error;
    ASSERT_TRUE(Json::Parse(R"("\ud83d\ude00")", &pair, &error)) << error;
    EXPECT_EQ(pair.AsString(), "\xf0\x9f\x98\x80");
}

// Integers stay integers; a double is written in its shortest exact form, as an integer
// when its value is whole, and as null when JSON has no number for it.
TEST(Json, NumbersAreWrittenAsTheyReadBack) {
    const struct {
        Json value;
        const char* text;
    } cases[] = {
        {Json(static_cast<int64_t>(INT64_MIN)), "-9223372036854775808"},
        {Json(static_cast<uint64_t>(5408239904ull)), "5408239904"},
        {Json(2000.0), "2000"},
        {Json(-3.0), "-3"},
        {Json(1e6), "1000000"},
        {Json(1234.5), "1234.5"},
        {Json(0.1), "0.1"},
        {Json(1.0 / 3.0), "0.3333333333333333"},
        {Json(1.5e-7), "1.5e-07"},
        {Json(1e300), "1e+300"},
        {Json(std::nan("")), "null"},
        {Json(-1.0 / 0.0), "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value.Write(), c.text);
    Json back;
    std::string error;
    ASSERT_TRUE(Json::Parse("[9223372036854775807, 18446744073709551615, 2.0]", &back, &error))
        << error;
    EXPECT_EQ(back.items()[0].AsInteger(), INT64_MAX);
    EXPECT_EQ(back.items()[1].AsNumber(), 18446744073709551615.0);
    EXPECT_EQ(back.items()[2].AsInteger(), 2);
    EXPECT_EQ(back.Write(), "[9223372036854775807,1.8446744073709552e+19,2]");
    // A number beyond every double is refused, not read as infinity.
    EXPECT_FALSE(Json::Parse("{\"rate\": 1e400}", &back, &error));
    EXPECT_EQ(error, "number overflow parsing '1e400' at character 14") << error;
}

}  // namespace
