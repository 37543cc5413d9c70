/*
 * Gives a sample as a number or as text: its code, or with volts set the code times the step plus
 * the offset, to six decimals.
 */
#include "tools/files/sample_scale.h"

#include <cstdio>

namespace orvane::tools {

double SampleScale::Value(int16_t sample) const {
    if (!volts) return Code(sample);
    return Code(sample) * VoltsPerCode() + VoltsOffset();
}

std::string SampleScale::Text(int16_t sample) const {
    char text[48];
    if (volts) {
        std::snprintf(text, sizeof text, "%.6f", Value(sample));
    } else {
        std::snprintf(text, sizeof text, "%d", static_cast<int>(Code(sample)));
    }
    return text;
}

}  // namespace orvane::tools
