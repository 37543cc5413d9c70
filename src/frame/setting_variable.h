// The environment variables that set a process-wide setting of the library when it loads.
#pragma once

#include <cstdint>

namespace orvane {

// The value of the variable `name`: plain decimal digits, no sign, no blanks, 0 to
// `maximum`. True with the value when it is so; false when the variable is not set, and
// false with a diagnostic line when it is set to anything else (`what` says what the
// value should be, as in "a wait of 0 to 1000 ms").
bool ReadSettingVariable(const char* name, int32_t maximum, const char* what, int32_t* value);

}  // namespace orvane
