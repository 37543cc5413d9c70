#include "tools/base/json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace orvane::tools {

int64_t Json::AsInteger(int64_t otherwise) const {
    if (type_ != Type::kNumber) return otherwise;
    if (isInteger_) return integer_;
    if (!(std::fabs(number_) < 9.2e18)) return otherwise;
    return static_cast<int64_t>(number_);
}

Json& Json::Set(const std::string& key, Json value) {
    for (size_t i = 0; i < keys_.size(); ++i) {
        if (keys_[i] == key) {
            items_[i] = std::move(value);
            return *this;
        }
    }
    keys_.push_back(key);
    items_.push_back(std::move(value));
    return *this;
}

const Json& Json::operator[](const std::string& key) const {
    static const Json kNone;
    if (type_ != Type::kObject) return kNone;
    for (size_t i = 0; i < keys_.size(); ++i) {
        if (keys_[i] == key) return items_[i];
    }
    return kNone;
}

bool Json::Has(const std::string& key) const {
    if (type_ != Type::kObject) return false;
    for (const std::string& k : keys_) {
        if (k == key) return true;
    }
    return false;
}

std::string JsonQuote(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", c);
                    out += escape;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::string Json::Write(int indent) const {
    std::string out;
    WriteTo(&out, indent, 0);
    return out;
}

namespace {

// The shortest text that reads back as the same number; JSON has no infinity or NaN.
std::string NumberText(double number) {
    if (!std::isfinite(number)) return "null";
    char text[40];
    for (int digits = 6; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, number);
        if (std::strtod(text, nullptr) == number) break;
    }
    return text;
}

}  // namespace

void Json::WriteTo(std::string* out, int indent, int depth) const {
    switch (type_) {
        case Type::kNull:
            *out += "null";
            return;
        case Type::kBool:
            *out += bool_ ? "true" : "false";
            return;
        case Type::kNumber:
            *out += isInteger_ ? std::to_string(integer_) : NumberText(number_);
            return;
        case Type::kString:
            *out += JsonQuote(string_);
            return;
        case Type::kArray:
        case Type::kObject: {
            const bool object = type_ == Type::kObject;
            const std::string inner =
                indent > 0 ? "\n" + std::string((depth + 1) * indent, ' ') : "";
            const std::string outer = indent > 0 ? "\n" + std::string(depth * indent, ' ') : "";
            *out += object ? '{' : '[';
            for (size_t i = 0; i < items_.size(); ++i) {
                if (i > 0) *out += ',';
                *out += inner;
                if (object) *out += JsonQuote(keys_[i]) + (indent > 0 ? ": " : ":");
                items_[i].WriteTo(out, indent, depth + 1);
            }
            if (!items_.empty()) *out += outer;
            *out += object ? '}' : ']';
            return;
        }
    }
}

namespace {

class Parser {
public:
    explicit Parser(const std::string& text) : text_(text) {}

    bool Whole(Json* value, std::string* error) {
        bool ok = Value(value, 0);
        if (ok) {
            Space();
            if (at_ != text_.size()) ok = Fail("text after the value");
        }
        if (!ok) *error = message_ + " at character " + std::to_string(at_);
        return ok;
    }

private:
    static constexpr int kMaxDepth = 64;

    bool Fail(const char* message) {
        message_ = message;
        return false;
    }
    bool More() const { return at_ < text_.size(); }
    bool Next(char c) const { return More() && text_[at_] == c; }
    void Space() {
        while (More() && (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' ||
                          text_[at_] == '\t'))
            ++at_;
    }
    void Digits() {
        while (More() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    }
    bool Literal(const std::string& word, Json literal, Json* value) {
        if (text_.compare(at_, word.size(), word) != 0) return Fail("not a JSON value");
        at_ += word.size();
        *value = std::move(literal);
        return true;
    }

    bool Value(Json* value, int depth) {
        if (depth > kMaxDepth) return Fail("nested too deeply");
        Space();
        if (!More()) return Fail("the text ends where a value should be");
        switch (text_[at_]) {
            case '{':
                return Object(value, depth);
            case '[':
                return Array(value, depth);
            case '"': {
                std::string s;
                if (!String(&s)) return false;
                *value = Json(std::move(s));
                return true;
            }
            case 't':
                return Literal("true", Json(true), value);
            case 'f':
                return Literal("false", Json(false), value);
            case 'n':
                return Literal("null", Json(), value);
            default:
                return Number(value);
        }
    }

    bool Number(Json* value) {
        const size_t start = at_;
        if (Next('-')) ++at_;
        const size_t digits = at_;
        Digits();
        if (at_ == digits) return Fail("not a JSON value");
        bool integer = true;
        if (Next('.')) {
            integer = false;
            const size_t fraction = ++at_;
            Digits();
            if (at_ == fraction) return Fail("a number without digits after its point");
        }
        if (Next('e') || Next('E')) {
            integer = false;
            ++at_;
            if (Next('+') || Next('-')) ++at_;
            const size_t exponent = at_;
            Digits();
            if (at_ == exponent) return Fail("a number without digits in its exponent");
        }
        const std::string number = text_.substr(start, at_ - start);
        if (integer && number.size() < 19) {
            *value = Json(static_cast<int64_t>(std::strtoll(number.c_str(), nullptr, 10)));
        } else {
            *value = Json(std::strtod(number.c_str(), nullptr));
        }
        return true;
    }

    static void AppendUtf8(std::string* out, uint32_t code) {
        if (code < 0x80) {
            *out += static_cast<char>(code);
        } else if (code < 0x800) {
            *out += static_cast<char>(0xC0 | (code >> 6));
            *out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            *out += static_cast<char>(0xE0 | (code >> 12));
            *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            *out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            *out += static_cast<char>(0xF0 | (code >> 18));
            *out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            *out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    bool Hex4(uint32_t* code) {
        if (at_ + 4 > text_.size()) return Fail("a short \\u escape");
        *code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            int digit = -1;
            if (c >= '0' && c <= '9') digit = c - '0';
            if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            if (digit < 0) return Fail("a bad \\u escape");
            *code = *code * 16 + static_cast<uint32_t>(digit);
        }
        return true;
    }

    bool Escape(std::string* out) {
        if (!More()) return Fail("a string without its closing quote");
        const char e = text_[at_++];
        const char* const kFrom = "\"\\/bfnrt";
        const char* const kTo = "\"\\/\b\f\n\r\t";
        for (int i = 0; kFrom[i] != '\0'; ++i) {
            if (e == kFrom[i]) {
                *out += kTo[i];
                return true;
            }
        }
        if (e != 'u') return Fail("an unknown escape in a string");
        uint32_t code = 0;
        if (!Hex4(&code)) return false;
        if (code >= 0xD800 && code < 0xDC00 && text_.compare(at_, 2, "\\u") == 0) {
            at_ += 2;
            uint32_t low = 0;
            if (!Hex4(&low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return Fail("a bad surrogate pair");
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUtf8(out, code);
        return true;
    }

    bool String(std::string* out) {
        ++at_;  // the opening quote
        while (true) {
            if (!More()) return Fail("a string without its closing quote");
            const char c = text_[at_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) {
                return Fail("a control character in a string");
            }
            if (c != '\\') {
                *out += c;
            } else if (!Escape(out)) {
                return false;
            }
        }
    }

    // The members of an array or an object, up to `close`, each read by `member`.
    template <typename Member>
    bool Members(char close, const char* error, Member member) {
        ++at_;
        Space();
        if (Next(close)) {
            ++at_;
            return true;
        }
        while (true) {
            if (!member()) return false;
            Space();
            if (Next(',')) {
                ++at_;
                continue;
            }
            if (Next(close)) {
                ++at_;
                return true;
            }
            return Fail(error);
        }
    }

    bool Array(Json* value, int depth) {
        *value = Json::Array();
        return Members(']', "an array without ',' or ']'", [&] {
            Json item;
            if (!Value(&item, depth + 1)) return false;
            value->Push(std::move(item));
            return true;
        });
    }

    bool Object(Json* value, int depth) {
        *value = Json::Object();
        return Members('}', "an object without ',' or '}'", [&] {
            Space();
            if (!Next('"')) return Fail("an object key that is not a string");
            std::string key;
            if (!String(&key)) return false;
            Space();
            if (!Next(':')) return Fail("an object key without ':'");
            ++at_;
            Json member;
            if (!Value(&member, depth + 1)) return false;
            value->Set(key, std::move(member));
            return true;
        });
    }

    const std::string& text_;
    size_t at_ = 0;
    std::string message_;
};

}  // namespace

bool Json::Parse(const std::string& text, Json* value, std::string* error) {
    return Parser(text).Whole(value, error);
}

}  // namespace orvane::tools
