#include "tools/live/status_render.h"

#include <algorithm>
#include <cstdio>

#include "tools/live/json_text.h"

namespace orvane::tools::live {

const char* StateName(const RunSnapshot& snapshot) {
    switch (snapshot.state) {
        case RunState::kWaiting:
            return "waiting";
        case RunState::kReceiving:
            return snapshot.sinceLastSample >= kQuietSeconds ? "quiet" : "receiving";
        case RunState::kEnded:
            return "ended";
    }
    return "";
}

double SecondsLeft(const RunDescription& description, const RunSnapshot& snapshot) {
    if (snapshot.state == RunState::kEnded) return -1;
    double left = -1;
    if (description.target > 0) {
        // At the rate seen over the last second, or the rate asked for before there is one.
        double perSecond = snapshot.samplesPerSecond;
        if (perSecond <= 0 && !description.packetMode) {
            perSecond = static_cast<double>(description.rate) * description.channels;
        }
        if (perSecond > 0) {
            const uint64_t remaining =
                snapshot.samples >= description.target ? 0 : description.target - snapshot.samples;
            left = static_cast<double>(remaining) / perSecond;
        }
    }
    if (description.durationSeconds > 0) {
        const double byClock = std::max(0.0, description.durationSeconds - snapshot.elapsedSeconds);
        left = left < 0 ? byClock : std::min(left, byClock);
    }
    return left;
}

namespace {

std::string Field(const char* name, const std::string& json) {
    return std::string("\"") + name + "\":" + json;
}

std::string Integer(uint64_t value) {
    return std::to_string(value);
}

}  // namespace

std::string RenderStatusJson(const RunDescription& d, const RunSnapshot& s, const RunFiles& f) {
    const uint64_t channels = d.channels > 0 ? static_cast<uint64_t>(d.channels) : 1;
    const bool ended = s.state == RunState::kEnded;
    std::string files = "[";
    for (size_t i = 0; i < f.files.size(); ++i) {
        files += (i ? "," : "") + JsonString(RelativeTo(f.files[i].path, d.folder));
    }
    files += "]";
    const double left = SecondsLeft(d, s);
    const double since = s.sinceLastSample;

    std::string identity = "{" + Field("id", Integer(d.moduleId)) + "," +
                           Field("name", JsonString(d.moduleName)) + "}";
    std::string json = "{";
    json += Field("format", JsonString("orvane-status/1")) + ",";
    json += Field("address", JsonString(d.address)) + ",";
    json += Field("identity", identity) + ",";
    json += Field("channels", std::to_string(d.channels)) + ",";
    json += Field("rate", std::to_string(d.rate)) + ",";
    json += Field("gain", std::to_string(d.gain)) + ",";
    json += Field("trigger", std::to_string(d.trigger)) + ",";
    json += Field("scan_mode", std::to_string(d.scanMode)) + ",";
    json += Field("acq_mode", std::to_string(d.acqMode)) + ",";
    json += Field("packet_mode", d.packetMode ? "true" : "false") + ",";
    json += Field("start_time", JsonString(d.startTime)) + ",";
    json += Field("end_time", ended ? JsonString(s.endTime) : "null") + ",";
    json += Field("folder", JsonString(d.folder)) + ",";
    json += Field("files", files) + ",";
    json +=
        Field("current_file",
              f.files.empty() ? "null" : JsonString(RelativeTo(f.files.back().path, d.folder))) +
        ",";
    json += Field("bytes", Integer(f.bytes)) + ",";
    json += Field("samples", Integer(s.samples)) + ",";
    json += Field("scans", Integer(d.packetMode ? 0 : s.samples / channels)) + ",";
    json += Field("partial_scan_samples", Integer(d.packetMode ? 0 : s.samples % channels)) + ",";
    json += Field("unit", JsonString(d.packetMode ? "packets" : "samples")) + ",";
    json += Field("target", Integer(d.target)) + ",";
    json += Field("duration_seconds", JsonNumber(d.durationSeconds)) + ",";
    json += Field("state", JsonString(StateName(s))) + ",";
    json += Field("elapsed_seconds", JsonNumber(s.elapsedSeconds)) + ",";
    json += Field("samples_per_second", JsonNumber(s.samplesPerSecond, 1)) + ",";
    json += Field("seconds_since_last_sample", since < 0 ? "null" : JsonNumber(since)) + ",";
    json += Field("seconds_left", left < 0 ? "null" : JsonNumber(left)) + ",";
    json += Field("end_reason", ended ? JsonString(s.endReason) : "null") + ",";
    // As the run's summary names them.
    json += Field("stopped", ended ? JsonString(s.endReason) : "null") + ",";
    json += Field("seconds", JsonNumber(s.elapsedSeconds)) + ",";
    json += Field("data_seconds", JsonNumber(s.dataSeconds)) + ",";
    json += Field("received", Integer(s.samples));
    return json + "}\n";
}

namespace {

// A label value in the text format: backslash, quote and line end escaped.
std::string LabelValue(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

void Metric(std::string* out, const char* name, const char* type, const char* help,
            const std::string& labels, const std::string& value) {
    *out += std::string("# HELP ") + name + " " + help + "\n";
    *out += std::string("# TYPE ") + name + " " + type + "\n";
    *out += std::string(name) + labels + " " + value + "\n";
}

}  // namespace

std::string RenderMetrics(const RunDescription& d, const RunSnapshot& s, const RunFiles& f) {
    const std::string labels = "{module=\"" + LabelValue(d.address) + "\"}";
    // Seconds since the last sample, counted from the start while none has come.
    const double since = s.sinceLastSample < 0 ? s.elapsedSeconds : s.sinceLastSample;
    std::string out;
    Metric(&out, "orvane_samples_total", "counter",
           d.packetMode ? "Packets received from the module (packet mode)."
                        : "Samples received from the module.",
           labels, Integer(s.samples));
    Metric(&out, "orvane_file_bytes", "gauge", "Bytes in the run's sample files.", labels,
           Integer(f.bytes));
    Metric(&out, "orvane_files", "gauge", "Sample files the run has written.", labels,
           Integer(f.files.size()));
    Metric(&out, "orvane_seconds_since_last_sample", "gauge",
           "Seconds since the received count last grew (since the start before the first).", labels,
           JsonNumber(since));
    Metric(&out, "orvane_samples_per_second", "gauge",
           "Receive rate over the last second (packets in packet mode).", labels,
           JsonNumber(s.samplesPerSecond, 1));
    Metric(&out, "orvane_run_elapsed_seconds", "gauge", "Seconds since logging started.", labels,
           JsonNumber(s.elapsedSeconds));
    Metric(&out, "orvane_run_ended", "gauge", "1 once the run has ended, else 0.", labels,
           s.state == RunState::kEnded ? "1" : "0");
    return out;
}

}  // namespace orvane::tools::live
