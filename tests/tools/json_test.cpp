// The JSON the tool writes (summaries, run metadata) reads back as written, and texts that
// are not JSON are refused with a message rather than half read.
#include "tools/base/json.h"

#include <gtest/gtest.h>

using orvane::tools::Json;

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

}  // namespace
