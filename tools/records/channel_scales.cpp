/*
 * Reads, checks, compares and writes the linear scales that turn 16-bit codes into values. A
 * calibration file goes from ReadCalibrationFile through ChannelScales::FromJson to ReadEntry,
 * which fills one ChannelScale and leaves its factor and offset to ReadConversion.
 * VoltsForEveryChannel builds the same structures without JSON, and both ways share FromRange for
 * the arithmetic. A failed step returns false with a message, to which FromJson adds the entry's
 * index and ReadCalibrationFile the path.
 */
#include "tools/records/channel_scales.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/records/run_metadata.h"

namespace orvane::tools {

namespace {

// Channel numbers run from 0 to one below this, so 8 is the highest that ReadEntry accepts.
constexpr int kMaxChannels = 9;

std::string Number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

// The type is tested first, so AsNumber is asked only of a real number.
bool Finite(const Json& value) {
    return value.type() == Json::Type::kNumber && std::isfinite(value.AsNumber());
}

// The factor and offset of a range: the lowest code is `low`, 65536 equal steps to `high`.
void FromRange(ChannelScale* scale) {
    // For -10..10 the factor is 20 / 65536 = 0.00030517578125. Signed codes then get offset -10 +
    // 32768 x factor = 0, and unsigned codes get -10. unsignedCodes, low and high must therefore
    // be set before this runs.
    scale->factor = (scale->high - scale->low) / 65536.0;
    const double lowestCode = scale->unsignedCodes ? 0.0 : -32768.0;
    scale->offset = scale->low - lowestCode * scale->factor;
}

// Equal within 1e-9, taken as an absolute margin while both values are at most 1 in size and
// relative to the larger one above that, so rounding in a written number makes no difference.
bool Close(double a, double b) {
    return std::fabs(a - b) <= 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

// "range": N for -N..N, or [LOW, HIGH]. False with a message.
bool ReadRange(const Json& range, ChannelScale* scale, std::string* error) {
    if (Finite(range) && range.AsNumber() > 0) {
        scale->low = -range.AsNumber();
        scale->high = range.AsNumber();
    } else if (range.type() == Json::Type::kArray && range.items().size() == 2 &&
               Finite(range.items()[0]) && Finite(range.items()[1]) &&
               range.items()[0].AsNumber() != range.items()[1].AsNumber()) {
        // Only equal ends are refused, since they would make the factor 0. LOW may lie above HIGH:
        // [10, -10] gives a negative factor.
        scale->low = range.items()[0].AsNumber();
        scale->high = range.items()[1].AsNumber();
    } else {
        *error =
            "range must be a number above 0 (for -N..N) or [LOW, HIGH] with LOW and HIGH "
            "apart, not " +
            range.Write();
        return false;
    }
    scale->hasRange = true;
    return true;
}

// The factor and offset, or the range, or both when they agree. False with a message.
bool ReadConversion(const Json& entry, ChannelScale* scale, std::string* error) {
    const bool range = entry.Has("range"), factor = entry.Has("factor");
    if (!range && !factor) {
        *error = "a scale needs a range or a factor (and offset)";
        return false;
    }
    if (range && !ReadRange(entry["range"], scale, error)) return false;
    if (!factor) {
        FromRange(scale);
        return true;
    }
    const Json& offset = entry["offset"];
    if (!Finite(entry["factor"]) || entry["factor"].AsNumber() == 0.0 ||
        !(offset.IsNull() || Finite(offset))) {
        *error = "factor must be a number other than 0 and offset a number, not " +
                 entry["factor"].Write() + " and " + offset.Write();
        return false;
    }
    scale->factor = entry["factor"].AsNumber();
    scale->offset = offset.AsNumber();
    if (range) {
        // The range is converted in a copy, so the factor and offset as given are the ones kept. A
        // range of [-10, 10] beside a factor of 0.01 is refused, because the range gives about
        // 0.000305.
        ChannelScale fromRange = *scale;
        FromRange(&fromRange);
        if (!Close(fromRange.factor, scale->factor) || !Close(fromRange.offset, scale->offset)) {
            *error = "its range " + Number(scale->low) + ".." + Number(scale->high) +
                     " and its factor and offset say different things";
            return false;
        }
    }
    return true;
}

// A missing key is no error and leaves *out as it was, which lets the caller put a default there
// first.
bool ReadText(const Json& entry, const char* key, std::string* out, std::string* error) {
    if (!entry.Has(key)) return true;
    if (entry[key].type() != Json::Type::kString) {
        *error = std::string(key) + " must be a text, not " + entry[key].Write();
        return false;
    }
    *out = entry[key].AsString();
    return true;
}

// Fills one scale from its JSON object. On failure the scale may be half filled, so the caller
// must drop it.
bool ReadEntry(const Json& entry, const std::string& source, ChannelScale* scale,
               std::string* error) {
    if (entry.type() != Json::Type::kObject) {
        *error = "must be an object, not " + entry.Write();
        return false;
    }
    const Json& channel = entry["channel"];
    if (!Finite(channel) || channel.AsNumber() != std::floor(channel.AsNumber()) ||
        channel.AsNumber() < 0 || channel.AsNumber() >= kMaxChannels) {
        *error = "channel must be a whole number from 0 to " + std::to_string(kMaxChannels - 1) +
                 ", not " + channel.Write();
        return false;
    }
    scale->channel = static_cast<int>(channel.AsInteger());
    const std::string codes = entry["codes"].AsString();
    if (entry.Has("codes") && codes != "signed" && codes != "unsigned") {
        *error = "codes must be \"signed\" or \"unsigned\", not " + entry["codes"].Write();
        return false;
    }
    // Set before ReadConversion, whose range arithmetic depends on where the codes start.
    scale->unsignedCodes = codes == "unsigned";
    // The default, which the entry's own "source" replaces below.
    scale->source = source;
    if (!ReadText(entry, "name", &scale->name, error) ||
        !ReadText(entry, "unit", &scale->unit, error) ||
        !ReadText(entry, "source", &scale->source, error) || !ReadConversion(entry, scale, error)) {
        return false;
    }
    // A range without a unit means volts, but a bare factor has no such default. An empty "unit"
    // text counts as none.
    if (scale->unit.empty() && !entry.Has("range")) {
        *error = "a factor needs the unit of the values it gives";
        return false;
    }
    if (scale->unit.empty()) scale->unit = "V";
    return true;
}

}  // namespace

std::string ChannelScale::Describe() const {
    std::string text = "channel " + std::to_string(channel) + " (" +
                       (name.empty() ? "" : name + ", ") + unit + "): ";
    if (hasRange) {
        text += Number(low) + ".." + Number(high);
    } else {
        // The sign is written apart from the size, so an offset of -3.5 reads "code x 0.01 - 3.5".
        text +=
            "code x " + Number(factor) + (offset < 0 ? " - " : " + ") + Number(std::fabs(offset));
    }
    if (unsignedCodes) text += " (codes from 0)";
    return text + (source.empty() ? "" : " from " + source);
}

Json ChannelScale::ToJson() const {
    Json json = Json::Object();
    json.Set("channel", channel);
    json.Set("name", name);
    json.Set("unit", unit);
    json.Set("factor", factor);
    json.Set("offset", offset);
    json.Set("codes", unsignedCodes ? "unsigned" : "signed");
    // The range goes beside the factor and offset it produced, so reading this back passes through
    // the agreement check in ReadConversion.
    if (hasRange) {
        Json range = Json::Array();
        range.Push(low);
        range.Push(high);
        json.Set("range", range);
    }
    json.Set("source", source);
    return json;
}

// The pointer leads into the vector, so it holds only until the list is changed.
const ChannelScale* ChannelScales::Of(int channel) const {
    for (const ChannelScale& scale : scales) {
        if (scale.channel == channel) return &scale;
    }
    return nullptr;
}

// The text "code" is also what CsvWriter::Header looks for to leave out the unit suffix.
std::string ChannelScales::UnitOf(int channel) const {
    const ChannelScale* scale = Of(channel);
    return scale ? scale->unit : "code";
}

std::string ChannelScales::NameOf(int channel) const {
    const ChannelScale* scale = Of(channel);
    return scale && !scale->name.empty() ? scale->name : "ch" + std::to_string(channel);
}

// Reports the first scale that does not fit and stops there. Channels count from 0, so with 2
// channels a scale for channel 2 is already beyond.
std::string ChannelScales::BeyondChannels(int channels, const std::string& where) const {
    for (const ChannelScale& scale : scales) {
        if (scale.channel >= channels) {
            return where + " gives a scale for channel " + std::to_string(scale.channel) +
                   ", but the run has " + std::to_string(channels) + " channel" +
                   (channels == 1 ? "" : "s") + " (0 to " + std::to_string(channels - 1) + ")";
        }
    }
    return "";
}

// With equal sizes and at most one scale per channel, finding a match in the other list for each
// scale here is enough; no second pass is needed. The source and the range as written are not
// compared, so a range and the factor it works out to count as the same.
bool ChannelScales::SameAs(const ChannelScales& other) const {
    if (scales.size() != other.scales.size()) return false;
    for (const ChannelScale& a : scales) {
        const ChannelScale* b = other.Of(a.channel);
        if (b == nullptr || a.unit != b->unit || a.name != b->name ||
            a.unsignedCodes != b->unsignedCodes || !Close(a.factor, b->factor) ||
            !Close(a.offset, b->offset)) {
            return false;
        }
    }
    return true;
}

Json ChannelScales::ToJson() const {
    Json json = Json::Array();
    for (const ChannelScale& scale : scales) json.Push(scale.ToJson());
    return json;
}

bool ChannelScales::FromJson(const Json& json, const std::string& source, ChannelScales* out,
                             std::string* error) {
    if (json.type() != Json::Type::kArray) {
        *error = "the scales must be a list of one object per channel, not " + json.Write();
        return false;
    }
    // Collected here and moved out at the end, so a bad entry leaves *out untouched.
    ChannelScales read;
    for (size_t i = 0; i < json.items().size(); ++i) {
        ChannelScale scale;
        std::string why;
        if (!ReadEntry(json.items()[i], source, &scale, &why)) {
            *error = "scale " + std::to_string(i) + ": " + why;
            return false;
        }
        // Of returns the first match, so a second scale for a channel would never be used; it is
        // refused instead.
        if (read.Of(scale.channel) != nullptr) {
            *error = "scale " + std::to_string(i) + ": channel " + std::to_string(scale.channel) +
                     " has a scale already";
            return false;
        }
        read.scales.push_back(std::move(scale));
    }
    // Entries may come in any order; the list is kept by channel. No two channels are equal here,
    // so the order is unambiguous.
    std::sort(read.scales.begin(), read.scales.end(),
              [](const ChannelScale& a, const ChannelScale& b) { return a.channel < b.channel; });
    *out = std::move(read);
    return true;
}

ChannelScales VoltsForEveryChannel(int channels, double low, double high, bool unsignedCodes,
                                   const std::string& source) {
    ChannelScales volts;
    for (int channel = 0; channel < channels; ++channel) {
        ChannelScale scale;
        scale.channel = channel;
        scale.unit = "V";
        scale.unsignedCodes = unsignedCodes;
        scale.hasRange = true;
        scale.low = low;
        scale.high = high;
        scale.source = source;
        // Needs the codes, low and high set above. For -5..5 and signed codes the factor is 10 /
        // 65536, and the highest code, 32767, gives about 4.99985.
        FromRange(&scale);
        volts.scales.push_back(std::move(scale));
    }
    return volts;
}

bool ReadCalibrationFile(const std::string& path, ChannelScales* scales, std::string* error) {
    Json json;
    std::string why;
    // The start of the message tells a file that could not be read from one whose content did not
    // parse.
    if (!ReadJsonFile(path, &json, &why)) {
        *error = why.rfind("cannot read ", 0) == 0
                     ? "cannot read the calibration file " + path
                     : "the calibration file " + path + " is not JSON: " + why;
        return false;
    }
    if (json["format"].AsString() != kCalibrationFormat) {
        *error = path + " is not a calibration file (\"format\": \"" +
                 std::string(kCalibrationFormat) + "\")";
        return false;
    }
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is
    // the name.
    const std::string name = path.substr(path.find_last_of("/\\") + 1);
    if (!ChannelScales::FromJson(json["channels"], "calibration file " + name, scales, &why)) {
        *error = "the calibration file " + path + ": " + why;
        return false;
    }
    // An empty list is valid for FromJson, but a calibration file that scales nothing is refused.
    if (scales->empty()) {
        *error = "the calibration file " + path + " gives no channel a scale";
        return false;
    }
    return true;
}

}  // namespace orvane::tools
