// How a 16-bit sample is shown: as its code (signed, or unsigned for modules that count
// from 0), or in volts over a range. The 65536 codes divide the range into equal steps from
// its low end, so that with signed codes and a range symmetric about 0 V, code 0 is 0 V
// (the highest code is one step below the range's top). Or, with a scale per channel, each
// channel in its own unit (a channel without one stays in codes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/records/channel_scales.h"

namespace orvane::tools {

struct SampleScale {
    bool unsignedCodes = false;  // codes 0..65535 instead of -32768..32767
    bool volts = false;          // map the code range onto [low, high]
    float low = 0.0f;
    float high = 0.0f;

    // The lowest and highest code.
    float CodeMin() const { return unsignedCodes ? 0.0f : -32768.0f; }
    float CodeMax() const { return unsignedCodes ? 65535.0f : 32767.0f; }
    // The code of a sample as this scale reads it.
    int32_t Code(int16_t sample) const {
        return unsignedCodes ? static_cast<int32_t>(static_cast<uint16_t>(sample)) : sample;
    }
    // Volts = code x VoltsPerCode() + VoltsOffset().
    double VoltsPerCode() const { return (static_cast<double>(high) - low) / 65536.0; }
    double VoltsOffset() const { return low - CodeMin() * VoltsPerCode(); }
    // The shown value: the code, or its voltage.
    double Value(int16_t sample) const;
    // The shown value as text: an integer code, or volts with six decimals.
    std::string Text(int16_t sample) const;
    // The unit for labels: "V" or "code".
    const char* Unit() const { return volts ? "V" : "code"; }

    // A scale per channel: when given, it decides every channel's value, unit and name.
    ChannelScales channels;
    bool PerChannel() const { return !channels.empty(); }
    double ValueOf(int16_t sample, int channel) const;
    // As Text, and for a scaled channel its value to nine significant digits.
    std::string TextOf(int16_t sample, int channel) const;
    std::string UnitOf(int channel) const;
    // "ch0", or the name its scale gives it.
    std::string NameOf(int channel) const;
    // Whether the channel's codes count from 0, by its scale or else --unsigned.
    bool UnsignedOf(int channel) const;
    // The lowest and highest value the channel's codes can take, in its unit.
    void FullRangeOf(int channel, double* low, double* high) const;
};

// The scale that --volts (empty, {RANGE} for -RANGE..RANGE, or {LOW, HIGH}) and
// --unsigned ask for.
SampleScale ScaleOf(const std::vector<float>& volts, bool unsignedCodes);
// Empty when --volts has a usable shape, else what is wrong with it.
std::string VoltsProblem(const std::vector<float>& volts);

}  // namespace orvane::tools
