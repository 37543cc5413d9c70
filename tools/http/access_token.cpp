/*
 * Makes a token, judges whether a text can serve as one, finds the one a request carries and
 * compares two of them. The functions share no state and work on their arguments alone. A
 * request's check takes its token with TokenOfRequest and hands the result to TokensEqual, where
 * an empty result fails against a token that is set.
 */
#include "tools/http/access_token.h"

#include <random>

namespace orvane::tools::live {

std::string GenerateToken() {
    std::random_device source;  // /dev/urandom on Linux
    static const char kHex[] = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 4; ++i) {
        uint32_t bits = source();
        // Each draw supplies 32 bits, spent from the lowest four up: a draw that ends in 2f adds
        // "f", then "2".
        for (int j = 0; j < 8; ++j, bits >>= 4) token += kHex[bits & 0xF];
    }
    return token;
}

std::string TokenProblem(const std::string& token) {
    if (token.size() < 16) return "a token needs at least 16 characters";
    for (char c : token) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '.' || c == '_' || c == '~';
        if (!plain) return "a token holds only letters, digits and -._~";
    }
    return "";
}

bool TokensEqual(const std::string& a, const std::string& b) {
    // Every byte of the longer text is looked at whatever the outcome.
    const size_t length = a.size() > b.size() ? a.size() : b.size();
    // Starts at 1 for unequal lengths, since the zero padding below would otherwise make a text
    // equal to itself with a zero byte appended.
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    for (size_t i = 0; i < length; ++i) {
        unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        difference |= static_cast<unsigned char>(x ^ y);
    }
    return difference == 0;
}

namespace {

std::string Trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::string TokenOfRequest(const std::string& authorization, const std::string& cookies,
                           const std::string& queryToken) {
    const std::string bearer = "Bearer ";
    // A Bearer header settles it even when nothing follows the word: the cookies and the query are
    // then not looked at.
    if (authorization.compare(0, bearer.size(), bearer) == 0) {
        return Trimmed(authorization.substr(bearer.size()));
    }
    size_t start = 0;
    while (start < cookies.size()) {
        size_t end = cookies.find(';', start);
        if (end == std::string::npos) end = cookies.size();
        // Browsers separate cookies with "; ", so the blank after the semicolon must go before the
        // name is compared.
        std::string pair = Trimmed(cookies.substr(start, end - start));
        const std::string name = "orvane_token=";
        if (pair.compare(0, name.size(), name) == 0) return pair.substr(name.size());
        start = end + 1;
    }
    return queryToken;
}

}  // namespace orvane::tools::live
