/*
 * Reads numbers and channel lists out of a request's query, refusing malformed text instead of
 * guessing. Both functions return an empty string on success or when the parameter is absent, and
 * otherwise a message for the client. The caller's output is written only after the whole text has
 * passed.
 */
#include "tools/http/query_numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace orvane::tools::live {

std::string QueryNumber(const HttpRequest& request, const std::string& name, double low,
                        double high, double* value, bool whole) {
    // An absent parameter is no error: `*value` keeps what the caller put there.
    if (!request.Has(name)) return "";
    const std::string text = request.Query(name);
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    char range[96];
    std::snprintf(range, sizeof range, "%s from %.15g to %.15g",
                  whole ? "a whole number" : "a number", low, high);
    // Plain decimal only: no sign, space, hex, "inf" or "nan", which strtod would take.
    bool plain = !text.empty() && (text[0] == '.' || (text[0] >= '0' && text[0] <= '9'));
    for (char c : text) {
        plain = plain && ((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' ||
                          c == '-');
    }
    // The character test lets "5-3" through, but strtod stops at the "-", so `*end` refuses it. An
    // overflowing "1e999" becomes infinity and fails a finite `high`.
    if (!plain || *end != '\0' || !(number >= low && number <= high) ||
        (whole && number != std::floor(number))) {
        const std::string shown = text.size() > 40 ? text.substr(0, 40) + "..." : text;
        return name + " wants " + range + ", not \"" + shown + "\"";
    }
    *value = number;
    return "";
}

std::string QueryChannels(const HttpRequest& request, const std::string& name, int channels,
                          std::vector<int>* shown) {
    if (!request.Has(name)) return "";
    const std::string text = request.Query(name);
    std::vector<bool> asked(static_cast<size_t>(std::max(0, channels)), false);
    size_t start = 0;
    // `<=` gives a trailing comma its empty last part: "1," reaches start 2, equal to the size,
    // and is refused.
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        const std::string part = text.substr(start, end - start);
        // At most two digits, so "07" is 7 and "100" is refused; once -1, it stays -1.
        int number = part.empty() || part.size() > 2 ? -1 : 0;
        for (char c : part)
            number = c >= '0' && c <= '9' && number >= 0 ? number * 10 + (c - '0') : -1;
        if (number < 0 || number >= channels) {
            const std::string shownText = text.size() > 40 ? text.substr(0, 40) + "..." : text;
            return name + " wants channel numbers from 0 to " + std::to_string(channels - 1) +
                   " separated by commas, not \"" + shownText + "\"";
        }
        asked[static_cast<size_t>(number)] = true;
        start = end + 1;
    }
    // Reading the flags in order sorts and drops repeats: "2,0,2" of 4 channels gives 0, 2.
    shown->clear();
    for (int c = 0; c < channels; ++c) {
        if (asked[static_cast<size_t>(c)]) shown->push_back(c);
    }
    return "";
}

}  // namespace orvane::tools::live
