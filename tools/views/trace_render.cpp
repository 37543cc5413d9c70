#include "tools/views/trace_render.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "tools/base/json.h"
#include "tools/records/csv_writer.h"
#include "tools/views/trace_columns.h"

namespace orvane::tools::live {

namespace {

std::string Array(const std::vector<int16_t>& values, const SampleScale& scale) {
    std::string out = "[";
    char text[32];
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) out += ',';
        if (scale.volts) {
            std::snprintf(text, sizeof text, "%.7g", scale.Value(values[i]));
            out += text;
        } else {
            out += std::to_string(scale.Code(values[i]));
        }
    }
    return out + "]";
}

}  // namespace

std::string RenderTracesJson(const RunDescription& d, const SampleTail& window, uint32_t columns) {
    const int channels = std::max(1, d.metadata.channels);
    const double rate = d.metadata.rate;
    const SampleScale& scale = d.scale;
    std::vector<ChannelColumns> reduced;
    if (!d.metadata.packetMode) {
        reduced = ReduceToColumns(window.samples, channels, window.scans, columns);
    }
    Json json = Json::Object();
    json.Set("unit", scale.Unit());
    json.Set("channels", channels);
    json.Set("rate", rate);
    json.Set("first_scan", window.firstScan);
    json.Set("scans", window.scans);
    const double end = rate > 0 ? static_cast<double>(window.firstScan + window.scans) / rate : 0;
    json.Set("end_seconds", end);
    json.Set("seconds", rate > 0 ? static_cast<double>(window.scans) / rate : 0.0);
    // The whole range the codes can take, in the unit: for a scale that does not jump.
    json.Set("full_low", scale.volts ? scale.low : scale.CodeMin());
    json.Set("full_high", scale.volts ? scale.high : scale.CodeMax());
    std::string text = json.Write();
    text.pop_back();  // the traces are written by hand: many numbers, no Json values
    text += ",\"traces\":[";
    for (size_t c = 0; c < reduced.size() && window.scans > 0; ++c) {
        if (c) text += ',';
        text += "{\"min\":" + Array(reduced[c].min, scale) +
                ",\"max\":" + Array(reduced[c].max, scale) + "}";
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
