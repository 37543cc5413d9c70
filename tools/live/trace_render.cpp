/*
 * Turns the end of a run's sample files into one JSON object for plotting. RenderTracesJson works
 * out how many scans to ask for, ReadSampleTail fetches them, and ReduceToColumns shrinks them to
 * a min and a max list per channel, which Array writes out. The position and duration fields come
 * from the tail that was read, not from the request.
 */
#include "tools/live/trace_render.h"

#include <algorithm>
#include <cmath>

#include "tools/shared/json.h"
#include "tools/live/sample_tail.h"
#include "tools/live/trace_columns.h"

namespace orvane::tools::live {

namespace {

std::string Array(const std::vector<int16_t>& values) {
    std::string out = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) out += ',';
        out += std::to_string(values[i]);
    }
    return out + "]";
}

}  // namespace

std::string RenderTracesJson(const RunDescription& d, const RunFiles& files, double seconds,
                             uint32_t columns) {
    const int channels = std::max(1, d.metadata.channels);
    const double rate = d.metadata.rate;
    uint64_t scans = 0;
    if (!d.metadata.packetMode && seconds > 0 && rate > 0) {
        scans = static_cast<uint64_t>(std::llround(seconds * rate));
        // The cap counts samples over all channels together, so 4 channels get at most 4194304 / 4
        // = 1048576 scans.
        scans = std::min<uint64_t>(scans, kMaxTraceSamples / static_cast<uint64_t>(channels));
    }
    SampleTail tail;  // packet-mode files hold text, not samples
    if (!d.metadata.packetMode) tail = ReadSampleTail(files.files, channels, scans);
    std::vector<ChannelColumns> reduced =
        ReduceToColumns(tail.samples, channels, tail.scans, columns);

    std::string json = "{\"unit\":\"code\",\"channels\":" + std::to_string(channels);
    json += ",\"rate\":" + Json(rate).Write();
    json += ",\"first_scan\":" + std::to_string(tail.firstScan);
    json += ",\"scans\":" + std::to_string(tail.scans);
    // The time just after the last scan read: firstScan 9000 and 1000 scans at 1000 per second end
    // at 10 s.
    const double end = rate > 0 ? static_cast<double>(tail.firstScan + tail.scans) / rate : 0;
    json += ",\"end_seconds\":" + Json(end).Write();
    json += ",\"seconds\":" + Json(rate > 0 ? static_cast<double>(tail.scans) / rate : 0).Write();
    json += ",\"traces\":[";
    // Without a scan the list stays empty, whatever the reduction returned.
    for (size_t c = 0; c < reduced.size() && tail.scans > 0; ++c) {
        if (c) json += ',';
        json += "{\"min\":" + Array(reduced[c].min) + ",\"max\":" + Array(reduced[c].max) + "}";
    }
    return json + "]}\n";
}

}  // namespace orvane::tools::live
