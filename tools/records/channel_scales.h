// The scale of each channel: how its 16-bit codes become values in the channel's own unit
// (value = code x factor + offset), with the channel's name and where the scale came from.
// A scale is given once, in a calibration file (orvane-calibration/1) or in the run file of
// several modules; the run records it in its metadata, and dump, plot, export and Python
// read it back from there. Nothing here guesses what the module's gain code means: a scale
// is what a person gave, and says so in `source`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/base/json.h"

namespace orvane::tools {

constexpr const char* kCalibrationFormat = "orvane-calibration/1";

struct ChannelScale {
    int channel = 0;      // from 0, as the columns ch0, ch1, ... of a dump
    std::string name;     // the channel's name; empty when none was given
    std::string unit;     // "V", "mV", "N", ...
    double factor = 1.0;  // value = code x factor + offset
    double offset = 0.0;
    bool unsignedCodes = false;  // the codes it applies to count 0..65535
    // When given as a range: the lowest code is `low` and the 65536 codes are equal steps
    // up to `high` (the highest code is one step below it).
    bool hasRange = false;
    double low = 0.0, high = 0.0;
    std::string source;  // where it was given: "calibration file lab.json", "--volts 5"

    // The code of a sample as this scale reads it, and its value.
    int32_t Code(int16_t sample) const {
        return unsignedCodes ? static_cast<int32_t>(static_cast<uint16_t>(sample)) : sample;
    }
    double Value(int16_t sample) const { return Code(sample) * factor + offset; }
    // "channel 0 (bridge, mV): -10..10 from calibration file lab.json".
    std::string Describe() const;
    Json ToJson() const;
};

// A scale per channel for some of a run's channels, at most one for each.
struct ChannelScales {
    std::vector<ChannelScale> scales;  // by channel

    bool empty() const { return scales.empty(); }
    // The channel's scale, or null when it has none (its values stay codes).
    const ChannelScale* Of(int channel) const;
    // Every channel's unit and name: a channel without a scale is in "code", named "chN".
    std::string UnitOf(int channel) const;
    std::string NameOf(int channel) const;
    // Empty when every scale is of a channel below `channels`, else what is wrong.
    std::string BeyondChannels(int channels, const std::string& where) const;
    // True when the two give every channel the same values, unit and name.
    bool SameAs(const ChannelScales& other) const;

    Json ToJson() const;  // an array, by channel
    // Reads an array of scales as ToJson writes them, or as a calibration file's "channels"
    // gives them; `source` is the default for entries without one. False with a message.
    static bool FromJson(const Json& json, const std::string& source, ChannelScales* scales,
                         std::string* error);
};

// The scale a quick --volts range (the same for every channel) stands for.
ChannelScales VoltsForEveryChannel(int channels, double low, double high, bool unsignedCodes,
                                   const std::string& source);

// Reads a calibration file:
//   {"format": "orvane-calibration/1",
//    "channels": [{"channel": 0, "name": "bridge", "unit": "mV", "range": [-10, 10]},
//                 {"channel": 1, "unit": "N", "factor": 0.01, "offset": -3.5},
//                 {"channel": 2, "range": 5}]}
// "range" is LOW..HIGH or one number for -N..N, in "unit" (volts when none is given);
// "factor" and "offset" need a "unit"; "codes": "unsigned" for codes that count from 0.
// False with a message naming the file and what is wrong.
bool ReadCalibrationFile(const std::string& path, ChannelScales* scales, std::string* error);

}  // namespace orvane::tools
