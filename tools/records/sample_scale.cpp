/*
 * Turns 16-bit samples into numbers, text and units, either by one scale for the whole stream or
 * by a scale per channel. ValueOf, TextOf, UnitOf and UnsignedOf first ask PerChannel(): when it
 * is false they answer from the shared code or volts scale, otherwise from the channel's entry in
 * channels. FullRangeOf is built on ValueOf, so it follows the same choice.
 */
#include "tools/records/sample_scale.h"

#include <cstdint>
#include <cstdio>

namespace orvane::tools {

double SampleScale::Value(int16_t sample) const {
    if (!volts) return Code(sample);
    // With signed codes and a range of -10..10, a step is 20 / 65536 V and the offset is 0, so
    // code 16384 gives 5 V.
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

double SampleScale::ValueOf(int16_t sample, int channel) const {
    if (!PerChannel()) return Value(sample);
    const ChannelScale* scale = channels.Of(channel);
    // A channel without a scale shows its code, still read as signed or unsigned by this scale's
    // own flag.
    return scale ? scale->Value(sample) : Code(sample);
}

std::string SampleScale::TextOf(int16_t sample, int channel) const {
    if (!PerChannel()) return Text(sample);
    const ChannelScale* scale = channels.Of(channel);
    if (scale == nullptr) return std::to_string(Code(sample));
    char text[48];
    std::snprintf(text, sizeof text, "%.9g", scale->Value(sample));
    return text;
}

std::string SampleScale::UnitOf(int channel) const {
    return PerChannel() ? channels.UnitOf(channel) : Unit();
}

std::string SampleScale::NameOf(int channel) const {
    return channels.NameOf(channel);
}

bool SampleScale::UnsignedOf(int channel) const {
    const ChannelScale* scale = PerChannel() ? channels.Of(channel) : nullptr;
    return scale ? scale->unsignedCodes : unsignedCodes;
}

void SampleScale::FullRangeOf(int channel, double* low, double* high) const {
    // The two ends of the code range as the 16-bit samples that carry them.
    const bool fromZero = UnsignedOf(channel);
    // Unsigned codes read sample 0 as 0 and sample -1, all bits set, as 65535. The ends are
    // ordered afterwards because a scale may fall as the code rises, as with LOW above HIGH.
    const double a = ValueOf(fromZero ? 0 : INT16_MIN, channel);
    const double b = ValueOf(fromZero ? -1 : INT16_MAX, channel);
    *low = a < b ? a : b;
    *high = a < b ? b : a;
}

SampleScale ScaleOf(const std::vector<float>& volts, bool unsignedCodes) {
    SampleScale scale;
    scale.unsignedCodes = unsignedCodes;
    if (volts.size() == 1) {
        scale.volts = true;
        scale.low = -volts[0];
        scale.high = volts[0];
    } else if (volts.size() == 2) {
        scale.volts = true;
        scale.low = volts[0];
        scale.high = volts[1];
    }
    return scale;
}

std::string VoltsProblem(const std::vector<float>& volts) {
    // The negated comparison refuses NaN as well as 0 and negative values.
    if (volts.size() == 1 && !(volts[0] > 0.0f)) return "a single RANGE must be greater than 0";
    if (volts.size() == 2 && !(volts[0] != volts[1])) return "LOW and HIGH must differ";
    return "";
}

}  // namespace orvane::tools
