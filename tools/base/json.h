// A small JSON model for the tool's machine-readable output (info --json, the run summary)
// and for the run metadata file that dump and plot read back: values, a writer with the
// escapes the format needs, and a parser that rejects what is not JSON.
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

    // Parses a whole text; false (and a message) when it is not one JSON value.
    static bool Parse(const std::string& text, Json* value, std::string* error);

private:
    static Json WithType(Type type) {
        Json json;
        json.type_ = type;
        return json;
    }
    void WriteTo(std::string* out, int indent, int depth) const;

    Type type_ = Type::kNull;
    bool bool_ = false;
    double number_ = 0.0;
    int64_t integer_ = 0;
    bool isInteger_ = false;
    std::string string_;
    std::vector<Json> items_;
    std::vector<std::string> keys_;  // object keys, by position in items_
};

// The text as a JSON string literal, quotes included.
std::string JsonQuote(const std::string& text);

}  // namespace orvane::tools
