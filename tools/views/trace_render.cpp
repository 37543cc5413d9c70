#include "tools/views/trace_render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <utility>

#include "tools/base/json.h"
#include "tools/records/csv_writer.h"
#include "tools/views/trace_columns.h"

namespace orvane::tools::live {

namespace {

// A channel's columns as two arrays of values, the lowest and the highest of each: integer
// codes, or values in its unit to seven significant digits (a scale that falls as the codes
// rise turns a column's lowest code into its highest value).
std::string Columns(const ChannelColumns& columns, const SampleScale& scale, int channel,
                    bool scaled) {
    std::string low = "[", high = "[";
    char text[32];
    for (size_t i = 0; i < columns.min.size(); ++i) {
        double a = scale.ValueOf(columns.min[i], channel);
        double b = scale.ValueOf(columns.max[i], channel);
        if (b < a) std::swap(a, b);
        if (i) low += ',', high += ',';
        std::snprintf(text, sizeof text, scaled ? "%.7g" : "%.0f", a);
        low += text;
        std::snprintf(text, sizeof text, scaled ? "%.7g" : "%.0f", b);
        high += text;
    }
    return "{\"min\":" + low + "],\"max\":" + high + "]}";
}

// How each channel is shown: its name and unit, whether it has a scale (else its values are
// codes) and where that came from, the range its codes span and the value of one code step.
Json ChannelsJson(const SampleScale& scale, int channels) {
    Json list = Json::Array();
    for (int c = 0; c < channels; ++c) {
        const ChannelScale* own = scale.PerChannel() ? scale.channels.Of(c) : nullptr;
        Json channel = Json::Object();
        channel.Set("channel", c);
        channel.Set("name", scale.NameOf(c));
        channel.Set("unit", scale.UnitOf(c));
        channel.Set("scaled", own != nullptr || (!scale.PerChannel() && scale.volts));
        channel.Set("source", own ? Json(own->source) : Json());
        double low = 0, high = 0;
        scale.FullRangeOf(c, &low, &high);
        channel.Set("full_low", low);
        channel.Set("full_high", high);
        channel.Set("step", std::fabs(scale.ValueOf(1, c) - scale.ValueOf(0, c)));
        list.Push(channel);
    }
    return list;
}

// The unit every channel shares, or null when they differ.
Json SharedUnit(const SampleScale& scale, int channels) {
    const std::string unit = scale.UnitOf(0);
    for (int c = 1; c < channels; ++c) {
        if (scale.UnitOf(c) != unit) return Json();
    }
    return Json(unit);
}

}  // namespace

Json ValueUnitOf(const RunDescription& d) {
    return SharedUnit(d.scale, std::max(1, d.metadata.channels));
}

std::string RenderTracesJson(const RunDescription& d, const SampleTail& window, uint32_t columns) {
    const int channels = std::max(1, d.metadata.channels);
    const double rate = d.metadata.rate;
    const SampleScale& scale = d.scale;
    std::vector<ChannelColumns> reduced;
    if (!d.metadata.packetMode) {
        std::vector<bool> fromZero;
        for (int c = 0; c < channels; ++c) fromZero.push_back(scale.UnsignedOf(c));
        reduced = ReduceToColumns(window.samples, channels, window.scans, columns, fromZero);
    }
    Json json = Json::Object();
    json.Set("unit", SharedUnit(scale, channels));
    json.Set("channels", channels);
    json.Set("rate", rate);
    json.Set("first_scan", window.firstScan);
    json.Set("scans", window.scans);
    const double end = rate > 0 ? static_cast<double>(window.firstScan + window.scans) / rate : 0;
    json.Set("end_seconds", end);
    json.Set("seconds", rate > 0 ? static_cast<double>(window.scans) / rate : 0.0);
    const Json shown = ChannelsJson(scale, channels);
    json.Set("scales", shown);
    std::string text = json.Write();
    text.pop_back();  // the traces are written by hand: many numbers, no Json values
    text += ",\"traces\":[";
    for (size_t c = 0; c < reduced.size() && window.scans > 0; ++c) {
        if (c) text += ',';
        const int channel = static_cast<int>(c);
        text += Columns(reduced[c], scale, channel, shown.items()[c]["scaled"].AsBool());
    }
    return text + "]}\n";
}

std::string RenderWindowCsv(const RunDescription& d, const SampleTail& window,
                            const std::vector<int>& shown) {
    std::ostringstream out;
    const int channels = std::max(1, d.metadata.channels);
    if (shown.empty()) {
        CsvWriter writer(out, channels, d.scale, d.metadata.rate, window.firstScan);
        writer.Header();
        writer.Add(window.samples.data(), window.samples.size());
        return out.str();
    }
    CsvWriter writer(out, static_cast<int>(shown.size()), d.scale, d.metadata.rate,
                     window.firstScan);
    writer.NameChannels(shown);
    writer.Header();
    std::vector<int16_t> scan(shown.size());
    for (uint64_t s = 0; s < window.scans; ++s) {
        const int16_t* all = window.samples.data() + s * static_cast<uint64_t>(channels);
        for (size_t i = 0; i < shown.size(); ++i) scan[i] = all[shown[i]];
        writer.Add(scan.data(), scan.size());
    }
    return out.str();
}

}  // namespace orvane::tools::live
