#include "tools/files/sample_scale.h"

#include <cstdio>

#include "OrvaneLogger/util.hpp"

namespace orvane::tools {

double SampleScale::Value(int16_t sample) const {
    if (!volts) return Code(sample);
    float result = 0.0f;
    toScale(static_cast<float>(Code(sample)), CodeMin(), CodeMax(), low, high, &result);
    return result;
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
