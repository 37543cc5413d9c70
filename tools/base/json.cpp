/*
 * Holds the Json model's lookups and carries values to and from nlohmann-json. Writing converts a
 * Json into a Library tree through JsonAccess, which Dump turns into text. Parsing builds no such
 * tree: the parser sends its events to a Builder, which keeps the open containers on a stack and
 * puts each finished value into its parent, until the outermost becomes the root. Objects live in
 * two parallel vectors, keys_ and items_, which must keep the same length and order.
 */
#include "tools/base/json.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace orvane::tools {

using Library = nlohmann::ordered_json;  // keys in the order they were set, as in Json

int64_t Json::AsInteger(int64_t otherwise) const {
    if (type_ != Type::kNumber) return otherwise;
    if (isInteger_) return integer_;
    // Written as a negated test so that NaN, too, gives `otherwise`. The bound lies just under
    // 2^63, from which on the cast would be undefined. The cast drops the fraction: 2.9 becomes 2
    // and -2.9 becomes -2.
    if (!(std::fabs(number_) < 9.2e18)) return otherwise;
    return static_cast<int64_t>(number_);
}

// A key already there keeps its position and only its value changes, so keys stay unique. The type
// is not checked: call this on an object.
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
    // Static, so that the reference outlives the call and lookups can be chained: a missing member
    // gives null, whose own members are null again.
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

namespace {

// Every string written is made valid UTF-8 here: each invalid byte becomes U+FFFD.
std::string Dump(const Library& value, int indent) {
    // -1 asks the library for one compact line. Its default handler would throw on invalid UTF-8
    // instead of replacing it.
    return value.dump(indent > 0 ? indent : -1, ' ', false, Library::error_handler_t::replace);
}

// Doubles below this with a whole value are exact as int64 and written as integers.
constexpr double kExactWhole = 9007199254740992.0;  // 2^53

Library NumberValue(double number) {
    if (!std::isfinite(number)) return nullptr;
    // Negative zero stays a double, since int64 has no sign for it: 2000.0 becomes 2000, while
    // -0.0 and 0.5 pass through.
    if (std::fabs(number) < kExactWhole && std::trunc(number) == number &&
        !(number == 0.0 && std::signbit(number))) {
        return static_cast<int64_t>(number);
    }
    return number;
}

}  // namespace

struct JsonAccess {
    static Library Convert(const Json& json) {
        switch (json.type_) {
            case Json::Type::kNull:
                return nullptr;
            case Json::Type::kBool:
                return json.bool_;
            case Json::Type::kNumber:
                // Integers come from integer_, not from the double beside it, which cannot hold
                // every value above 2^53.
                return json.isInteger_ ? Library(json.integer_) : NumberValue(json.number_);
            case Json::Type::kString:
                return json.string_;
            case Json::Type::kArray: {
                Library array = Library::array();
                array.get_ref<Library::array_t&>().reserve(json.items_.size());
                for (const Json& item : json.items_) array.push_back(Convert(item));
                return array;
            }
            case Json::Type::kObject: {
                Library object = Library::object();
                for (size_t i = 0; i < json.items_.size(); ++i) {
                    object.emplace(json.keys_[i], Convert(json.items_[i]));
                }
                return object;
            }
        }
        return nullptr;
    }
};

std::string JsonQuote(const std::string& text) {
    return Dump(Library(text), 0);
}

std::string ValidUtf8(const std::string& text) {
    // The library repairs strings only as it writes them: written and read back.
    return Library::parse(Dump(Library(text), 0)).get<std::string>();
}

std::string Json::Write(int indent) const {
    return Dump(JsonAccess::Convert(*this), indent);
}

namespace {

// The library's message without its prefix ("[json.exception.parse_error.101] parse error
// at line 1, column 5: ") and without the bytes it last read, which may be the very bytes
// that are not text.
std::string Reason(const std::string& what) {
    std::string reason = what;
    const size_t tag = reason.find("] ");
    if (reason.compare(0, 1, "[") == 0 && tag != std::string::npos) reason.erase(0, tag + 2);
    const size_t colon = reason.find(": ");
    if (reason.compare(0, 12, "parse error ") == 0 && colon != std::string::npos) {
        reason.erase(0, colon + 2);
    }
    const size_t read = reason.find("; last read: '");
    if (read != std::string::npos) {
        const size_t expected = reason.find("; expected ", read);
        reason.erase(read, expected == std::string::npos ? std::string::npos : expected - read);
    }
    return reason;
}

// Builds a Json from the parser's events, with the path of the member being read for the
// message when the text goes wrong.
class Builder : public nlohmann::json_sax<Library> {
public:
    // Call it once, after the parse: the root is moved out. On failure `value` is left as it was.
    bool Done(bool parsed, Json* value, std::string* error, std::string* field) {
        if (!parsed || !error_.empty()) {
            if (error_.empty()) error_ = "not a JSON value";
            *error = error_;
            if (field) *field = Path();
            return false;
        }
        *value = std::move(root_);
        return true;
    }

    bool null() override { return Put(Json()); }
    bool boolean(bool value) override { return Put(Json(value)); }
    bool number_integer(number_integer_t value) override { return Put(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override {
        // A value above INT64_MAX would turn negative as int64, so it becomes a double, rounded
        // where needed: 9223372036854775807 stays an integer, 9223372036854775808 does not.
        if (value > static_cast<number_unsigned_t>(INT64_MAX)) {
            return Put(Json(static_cast<double>(value)));
        }
        return Put(Json(static_cast<int64_t>(value)));
    }
    bool number_float(number_float_t value, const string_t& /*text*/) override {
        return Put(Json(value));
    }
    bool string(string_t& value) override { return Put(Json(std::move(value))); }
    bool binary(binary_t& /*value*/) override { return Fail("binary data"); }

    bool start_object(std::size_t /*size*/) override { return Open(Json::Object()); }
    bool key(string_t& key) override {
        open_.back().key = std::move(key);
        open_.back().hasKey = true;
        return true;
    }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t /*size*/) override { return Open(Json::Array()); }
    bool end_array() override { return Close(); }

    bool parse_error(std::size_t position, const std::string& /*last*/,
                     const nlohmann::detail::exception& problem) override {
        error_ = Reason(problem.what()) + " at character " + std::to_string(position);
        return false;
    }

private:
    // Bounds the recursion of what later walks a parsed value, such as JsonAccess::Convert: 64
    // nested containers are accepted, a 65th is refused.
    static constexpr size_t kMaxDepth = 64;

    struct Frame {
        Json value;
        std::string key;  // of the member being read, in an object
        bool hasKey = false;
    };

    bool Fail(const std::string& message) {
        error_ = message;
        return false;
    }
    // Places a finished value: as the root when no container is open, else in the innermost one.
    // In an object, a repeated key takes the last value at the first one's position, through Set.
    bool Put(Json value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return true;
        }
        Frame& parent = open_.back();
        if (parent.value.type() == Json::Type::kArray) {
            parent.value.Push(std::move(value));
        } else {
            parent.value.Set(parent.key, std::move(value));
            parent.hasKey = false;
        }
        return true;
    }
    bool Open(Json container) {
        if (open_.size() >= kMaxDepth) {
            return Fail("nested more than " + std::to_string(kMaxDepth) + " levels deep");
        }
        open_.push_back({std::move(container), "", false});
        return true;
    }
    bool Close() {
        // Taken off the stack first, so that Put finds the parent on top and not the container
        // itself.
        Json done = std::move(open_.back().value);
        open_.pop_back();
        return Put(std::move(done));
    }
    // Where the parser is: "modules[1].rate", "" at the top.
    std::string Path() const {
        std::string path;
        for (const Frame& open : open_) {
            if (open.value.type() == Json::Type::kArray) {
                // Only finished items have been pushed, so their count is the index of the one
                // being read: with one done, the path gets "[1]".
                path += "[" + std::to_string(open.value.items().size()) + "]";
            } else if (open.hasKey) {
                path += (path.empty() ? "" : ".") + open.key;
            } else {
                break;  // between members, or in a key
            }
        }
        return path;
    }

    Json root_;
    std::vector<Frame> open_;
    std::string error_;
};

}  // namespace

bool Json::Parse(const std::string& text, Json* value, std::string* error, std::string* field) {
    Builder builder;
    // By default the parser refuses text after the value, so "1 2" fails although the root is
    // already set by then.
    const bool parsed = Library::sax_parse(text, &builder);
    return builder.Done(parsed, value, error, field);
}

}  // namespace orvane::tools
