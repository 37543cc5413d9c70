/*
 * Checks that a text is well-formed XML by recursive descent, keeping no tree. One position moves
 * forward through the text: Run handles the prolog and what follows the root, Element calls itself
 * for nested tags, and Text checks the characters and entities between them. The first failure is
 * recorded in the summary and false travels back up through the calls, so counts gathered before
 * it remain in the result.
 */
#include "xml_check.h"

#include <cctype>
#include <set>
#include <vector>

namespace orvane::test {

namespace {

class Reader {
public:
    // Keeps a reference, so the text must outlive the reader; CheckXml uses up the reader within
    // one expression.
    explicit Reader(const std::string& text) : text_(text) {}

    XmlSummary Run() {
        SkipSpace();
        if (Starts("<?xml")) {
            size_t end = text_.find("?>", at_);
            if (end == std::string::npos) return Fail("unterminated XML declaration");
            at_ = end + 2;
        }
        SkipMisc();
        if (at_ >= text_.size() || text_[at_] != '<') return Fail("no root element");
        if (!Element(true)) return summary_;
        SkipMisc();
        if (at_ != text_.size()) return Fail("content after the root element");
        return summary_;
    }

private:
    XmlSummary Fail(const std::string& message) {
        // The first message wins: a later failure on the way out does not hide the offset where
        // the trouble began.
        if (summary_.error.empty()) {
            summary_.error = message + " at offset " + std::to_string(at_);
        }
        return summary_;
    }
    bool Starts(const char* prefix) const {
        return text_.compare(at_, std::string(prefix).size(), prefix) == 0;
    }
    void SkipSpace() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
    }
    void SkipMisc() {
        while (true) {
            SkipSpace();
            if (!Starts("<!--")) return;
            size_t end = text_.find("-->", at_);
            if (end == std::string::npos) {
                Fail("unterminated comment");
                // Jumping to the end stops Run from reading on: before the root it then fails with
                // this first message kept, after the root it finds nothing left.
                at_ = text_.size();
                return;
            }
            at_ = end + 3;
        }
    }
    static bool NameStart(char c) {
        return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == ':';
    }
    static bool NameChar(char c) {
        return NameStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.';
    }
    std::string Name() {
        size_t start = at_;
        if (at_ < text_.size() && NameStart(text_[at_])) {
            ++at_;
            while (at_ < text_.size() && NameChar(text_[at_])) ++at_;
        }
        return text_.substr(start, at_ - start);
    }
    // An entity reference at at_ ('&' there); moves past it.
    bool Entity() {
        size_t end = text_.find(';', at_);
        if (end == std::string::npos) return false;
        std::string name = text_.substr(at_ + 1, end - at_ - 1);
        static const std::set<std::string> known = {"amp", "lt", "gt", "quot", "apos"};
        bool ok = known.count(name) > 0;
        if (!ok && name.size() > 1 && name[0] == '#') {
            ok = true;
            bool hex = name[1] == 'x';
            // What follows '#' or '#x' must be digits of that base. "&#38;" gives the name "#38",
            // checked from index 1; "&#x;" gives "#x", which passes the loop but fails the length
            // test below.
            for (size_t i = hex ? 2 : 1; i < name.size(); ++i) {
                ok = ok && (hex ? std::isxdigit(static_cast<unsigned char>(name[i]))
                                : std::isdigit(static_cast<unsigned char>(name[i])));
            }
            ok = ok && name.size() > (hex ? 2u : 1u);
        }
        if (ok) at_ = end + 1;
        return ok;
    }
    // Stops on the stop character without consuming it, and also returns true at the end of the
    // text, so callers must tell the two apart. A call with '<' reads element content; a call with
    // a quote reads an attribute value, where a raw '<' is refused.
    bool Text(char stop) {
        while (at_ < text_.size() && text_[at_] != stop) {
            char c = text_[at_];
            if (c == '<' && stop != '<') return Fail("'<' in an attribute value"), false;
            if (c == '&') {
                if (!Entity()) return Fail("bad entity reference"), false;
                continue;
            }
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                return Fail("control character"), false;
            }
            ++at_;
        }
        return true;
    }
    // Expects the position on '<' and, on success, leaves it just past the element's last '>'. The
    // name is counted before the rest of the tag is checked.
    bool Element(bool root) {
        ++at_;  // '<'
        std::string name = Name();
        if (name.empty()) return Fail("element without a name"), false;
        summary_.elements[name]++;
        if (root) summary_.root = name;
        std::set<std::string> seen;
        while (true) {
            size_t before = at_;
            SkipSpace();
            if (at_ >= text_.size()) return Fail("unterminated tag"), false;
            if (Starts("/>")) {
                at_ += 2;
                return true;
            }
            if (text_[at_] == '>') {
                ++at_;
                break;
            }
            // An attribute must have space before it: in a="1"b="2" nothing is skipped after the
            // first value, so b is refused.
            if (at_ == before) return Fail("no space before an attribute"), false;
            std::string attribute = Name();
            if (attribute.empty()) return Fail("bad attribute name"), false;
            if (!seen.insert(attribute).second)
                return Fail("repeated attribute " + attribute), false;
            SkipSpace();
            if (at_ >= text_.size() || text_[at_] != '=')
                return Fail("attribute without '='"), false;
            ++at_;
            SkipSpace();
            if (at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\'')) {
                return Fail("unquoted attribute value"), false;
            }
            char quote = text_[at_++];
            size_t valueStart = at_;
            if (!Text(quote)) return false;
            if (at_ >= text_.size()) return Fail("unterminated attribute value"), false;
            // Stored as written, with entity references left unresolved.
            if (root)
                summary_.rootAttributes[attribute] = text_.substr(valueStart, at_ - valueStart);
            ++at_;
        }
        // Content up to the matching end tag.
        while (true) {
            // Each pass stops at a '<' that opens a comment, the end tag or a child; other markup,
            // such as a CDATA section, fails in the nested Element for want of a name.
            if (!Text('<')) return false;
            if (at_ >= text_.size()) return Fail("element " + name + " is not closed"), false;
            if (Starts("<!--")) {
                size_t end = text_.find("-->", at_);
                if (end == std::string::npos) return Fail("unterminated comment"), false;
                at_ = end + 3;
            } else if (Starts("</")) {
                at_ += 2;
                std::string closing = Name();
                SkipSpace();
                if (closing != name) return Fail("</" + closing + "> closes <" + name + ">"), false;
                if (at_ >= text_.size() || text_[at_] != '>') return Fail("bad end tag"), false;
                ++at_;
                return true;
            } else if (!Element(false)) {
                return false;
            }
        }
    }

    const std::string& text_;
    size_t at_ = 0;
    XmlSummary summary_;
};

}  // namespace

XmlSummary CheckXml(const std::string& document) {
    return Reader(document).Run();
}

}  // namespace orvane::test
