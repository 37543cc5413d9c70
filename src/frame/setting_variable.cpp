/*
 * Reads a numeric setting from an environment variable; an unset or empty one is passed over
 * silently, a malformed one is logged, and both leave the caller's value untouched.
 */
#include "frame/setting_variable.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "frame/log.h"

namespace orvane {

namespace {

bool ParseDecimal(const std::string& text, int32_t maximum, int32_t* value) {
    // Nine digits reach at most 999999999, which fits int32_t, so the sum below cannot overflow;
    // leading zeros count too.
    if (text.empty() || text.size() > 9) return false;
    int32_t parsed = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        parsed = parsed * 10 + (c - '0');
    }
    if (parsed > maximum) return false;
    *value = parsed;
    return true;
}

}  // namespace

bool ReadSettingVariable(const char* name, int32_t maximum, const char* what, int32_t* value) {
    const char* text = std::getenv(name);
    if (text == nullptr || text[0] == '\0') return false;
    if (ParseDecimal(text, maximum, value)) return true;
    char message[200];
    std::snprintf(message, sizeof message, "ignored \"%.20s\": not %s", text, what);
    LogLine(name, message);
    return false;
}

}  // namespace orvane
