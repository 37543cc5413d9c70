// A small JSON model for the tool's machine-readable output (info --json, the run summary)
// and for the run metadata file that dump and plot read back: values, a writer with the
// escapes the format needs, and a parser that rejects what is not JSON. Both are the
// nlohmann-json library's, behind this model so that callers see none of it.
//
// Texts: a string holds bytes, meant as UTF-8. What is written is always valid UTF-8:
// an invalid byte, an overlong or cut-off sequence and an encoded surrogate (U+D800 to
// U+DFFF, which UTF-8 does not allow) are each written as U+FFFD, the replacement
// character, in keys as in values; valid characters are written as they are, unescaped,
// and control characters as escapes. Parsing is strict: a text with invalid UTF-8 or with
// a \u escape of a lone surrogate is not JSON and is refused.
//
// Numbers: integers stay integers. A double is written in the fewest digits that read
// back as the same double; a double with a whole value below 2^53 is written as an
// integer ("2000", not "2000.0"), and infinities and NaN (which JSON has not) as null.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::tools {

class Json {
public:
    enum class Type { kNull, kBool, kNumber, kString, kArray, kObject };

    Json() = default;
    Json(std::nullptr_t) {}
    Json(bool value) : type_(Type::kBool), bool_(value) {}
    Json(int value) : Json(static_cast<int64_t>(value)) {}
    Json(uint32_t value) : Json(static_cast<int64_t>(value)) {}
    Json(int64_t value)
        : type_(Type::kNumber),
          number_(static_cast<double>(value)),
          integer_(value),
          isInteger_(true) {}
    Json(uint64_t value) : Json(static_cast<int64_t>(value)) {}
    Json(double value) : type_(Type::kNumber), number_(value) {}
    Json(const char* value) : type_(Type::kString), string_(value) {}
    Json(std::string value) : type_(Type::kString), string_(std::move(value)) {}

    static Json Array() { return WithType(Type::kArray); }
    static Json Object() { return WithType(Type::kObject); }

    Type type() const { return type_; }
    bool IsNull() const { return type_ == Type::kNull; }
    bool AsBool(bool otherwise = false) const { return type_ == Type::kBool ? bool_ : otherwise; }
    double AsNumber(double otherwise = 0.0) const {
        return type_ == Type::kNumber ? number_ : otherwise;
    }
    int64_t AsInteger(int64_t otherwise = 0) const;
    const std::string& AsString() const { return string_; }
    // Array items, or object values in key order.
    const std::vector<Json>& items() const { return items_; }
    // Object keys, in the order of items().
    const std::vector<std::string>& keys() const { return keys_; }

    // Objects keep their keys in the order they were first set.
    Json& Set(const std::string& key, Json value);
    // The member, or a null value when there is none (or this is not an object).
    const Json& operator[](const std::string& key) const;
    bool Has(const std::string& key) const;
    void Push(Json value) { items_.push_back(std::move(value)); }

    // Compact text with `indent` 0, else one member per line.
    std::string Write(int indent = 0) const;

    // Parses a whole text; false (and a message) when it is not one JSON value. The
    // message says what is wrong and at which byte ("... at character 12"); `field`, when
    // given, gets the member in which the text went wrong, as a path from the top value
    // ("text", "modules[1].address"), or "" when it went wrong outside every member.
    static bool Parse(const std::string& text, Json* value, std::string* error,
                      std::string* field = nullptr);

private:
    static Json WithType(Type type) {
        Json json;
        json.type_ = type;
        return json;
    }
    friend struct JsonAccess;  // the conversion to the library's values, in json.cpp

    Type type_ = Type::kNull;
    bool bool_ = false;
    double number_ = 0.0;
    int64_t integer_ = 0;
    bool isInteger_ = false;
    std::string string_;
    std::vector<Json> items_;
    std::vector<std::string> keys_;  // object keys, by position in items_
};

// The text as a JSON string literal, quotes included, written as Write writes a string.
std::string JsonQuote(const std::string& text);

// The text with each of its sequences that are not UTF-8 replaced with U+FFFD, as Write
// writes strings: for a file that an older version of the tool wrote with such bytes in
// it, which Parse would refuse.
std::string ValidUtf8(const std::string& text);

}  // namespace orvane::tools
