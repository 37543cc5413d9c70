/*
 * Reads one numeric query parameter strictly and words the refusal for the client.
 */
#include "tools/live/query_numbers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace orvane::tools::live {

std::string QueryNumber(const HttpRequest& request, const std::string& name, double low,
                        double high, double* value, bool whole) {
    if (!request.Has(name)) return "";
    const std::string text = request.Query(name);
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    char range[96];
    std::snprintf(range, sizeof range, "%s from %.15g to %.15g", whole ? "a whole number" : "a number",
                  low, high);
    // Plain decimal only: no sign, space, hex, "inf" or "nan", which strtod would take.
    bool plain = !text.empty() && (text[0] == '.' || (text[0] >= '0' && text[0] <= '9'));
    // Exponents pass, so "1e3" is 1000. A NUL inside the text fails here, though strtod would stop
    // at it and see a clean end.
    for (char c : text) {
        plain = plain && ((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' ||
                          c == '+' || c == '-');
    }
    // With `whole`, "2.0" is accepted and "2.5" refused. An overflow such as "1e400" becomes
    // infinity and fails against a finite `high`.
    if (!plain || *end != '\0' || !(number >= low && number <= high) ||
        (whole && number != std::floor(number))) {
        // Keeps the answer short when the client sent a long value: 50 characters are shown as the
        // first 40 and "...".
        const std::string shown = text.size() > 40 ? text.substr(0, 40) + "..." : text;
        return name + " wants " + range + ", not \"" + shown + "\"";
    }
    *value = number;
    return "";
}

}  // namespace orvane::tools::live
