/*
 * Renders a run's description, state and files as the JSON of /status and as the text format that
 * Prometheus reads. Both functions work only on the copies or references passed in and keep
 * nothing between calls, so they take no lock. The JSON starts from the run's metadata and adds
 * summary and live fields to it; the metrics are written one by one through Metric under a shared
 * module label. In the state, a negative number of seconds or bytes means that the figure is not
 * known, and each renderer turns it into an empty value, a zero or a missing line.
 */
#include "tools/live/status_render.h"

#include <cstdio>

namespace orvane::tools::live {

std::string RenderStatusJson(const RunDescription& d, const RunState& s, const RunFiles& f,
                             const RunMetadata* final, const std::string& endTime) {
    const bool ended = s.phase == RunPhase::kEnded;
    // At least 1, since it is a divisor below. In packet mode `samples` counts packets, so each
    // counts as one scan.
    const uint64_t perScan =
        s.packetMode || d.metadata.channels < 1 ? 1 : static_cast<uint64_t>(d.metadata.channels);
    // The metadata as it stands now: the counts received so far, the files so far.
    RunMetadata m = d.metadata;
    // Starts from an empty list and fills it from the files found now, with paths relative to the
    // run's folder.
    m.files.clear();
    for (const SampleFile& file : f.files) m.files.push_back(RelativeTo(file.path, d.folder));
    m.samples = s.samples;
    // With 8 channels, 8003 samples are 1000 scans and 3 samples of a begun one.
    m.scans = s.samples / perScan;
    m.partialScanSamples = s.packetMode ? 0 : s.samples % perScan;
    // The end fields stay empty while the run goes on, whatever the caller passes in `endTime`.
    m.endTime = ended ? endTime : "";
    m.endReason = ended ? s.endReason : "";
    m.moduleCountKnown = s.moduleCountKnown;
    m.moduleAcquired = s.moduleAcquired;
    m.lossMeasured = s.lossMeasured;
    m.samplesLost = s.samplesLost;
    // At the end the files may hold less than was received: the tool cuts a begun scan.
    Json json = final ? final->ToJson() : m.ToJson();

    // The summary's fields, as far as they are known while the run goes on.
    json.Set("stopped", ended ? Json(s.endReason) : Json());
    json.Set("seconds", s.elapsedSeconds);
    // Negative before the first sample, which is told here as 0 seconds of data.
    json.Set("data_seconds", s.sinceFirstSample < 0 ? 0.0 : s.sinceFirstSample);
    json.Set("folder", d.folder);
    json.Set("metadata", d.metadataPath);
    json.Set("library_log", d.libraryLogPath.empty() ? Json() : Json(d.libraryLogPath));
    // The count received, taken from the state even when `final` supplies the metadata, so the two
    // may differ after the end.
    json.Set("received", s.samples);
    json.Set("bytes", f.bytes);

    // The live state.
    json.Set("state", PhaseName(s.phase));
    json.Set("unit", s.Unit());
    json.Set("scans_per_second", s.rate);
    json.Set("seconds_without_data", s.secondsWithoutData);
    // An ended run has nothing left; -1 takes the same path as an unknown remainder and gives an
    // empty value.
    const double left = ended ? -1 : s.SecondsLeft();
    json.Set("seconds_left", left < 0 ? Json() : Json(left));
    json.Set("target_scans", s.targetScans);
    json.Set("duration_seconds", s.durationSeconds);
    // The last entry of the list built above, not of the list in `final`.
    json.Set("current_file", m.files.empty() ? Json() : Json(m.files.back()));
    // How the run keeps up: the library's write queue, its slowest disk work of the last
    // minute, and the disk's free space and how long it lasts at the run's rate.
    json.Set("write_queue_bytes", s.queuedBytes);
    json.Set("write_queue_size_bytes", s.queueBytes);
    json.Set("slowest_write_ms", s.slowestWriteMs);
    // Negative means unknown. A disk that is really full gives 0, which stays a number and so can
    // be told apart.
    json.Set("disk_free_bytes", s.diskFreeBytes < 0 ? Json() : Json(s.diskFreeBytes));
    json.Set("disk_runway_seconds", s.runwaySeconds < 0 ? Json() : Json(s.runwaySeconds));
    return json.Write() + "\n";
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

// Three decimals, without an exponent: 0.25 gives "0.250", and anything below half a thousandth
// shows as "0.000".
std::string Number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

// Writes the help line, the type line and one sample, in that order. `labels` comes with its
// braces. As the help and type lines are written on each call, a name should be used once per
// answer.
void Metric(std::string* out, const char* name, const char* type, const char* help,
            const std::string& labels, const std::string& value) {
    *out += std::string("# HELP ") + name + " " + help + "\n";
    *out += std::string("# TYPE ") + name + " " + type + "\n";
    *out += std::string(name) + labels + " " + value + "\n";
}

}  // namespace

std::string RenderMetrics(const RunDescription& d, const RunState& s, const RunFiles& f) {
    // The address is escaped because it stands between quotes; the same label set goes on every
    // metric below.
    const std::string labels = "{module=\"" + LabelValue(d.metadata.address) + "\"}";
    std::string out;
    // The name stays the same in both modes; only the help text tells whether samples or packets
    // are counted.
    Metric(&out, "orvane_samples_total", "counter",
           s.packetMode ? "Packets received from the module (packet mode)."
                        : "Samples received from the module.",
           labels, std::to_string(s.samples));
    Metric(&out, "orvane_file_bytes", "gauge", "Bytes in the run's sample files.", labels,
           std::to_string(f.bytes));
    Metric(&out, "orvane_files", "gauge", "Sample files the run has written.", labels,
           std::to_string(f.files.size()));
    Metric(&out, "orvane_seconds_since_last_sample", "gauge",
           "Seconds since the received count last grew (since logging began before the first).",
           labels, Number(s.secondsWithoutData));
    Metric(&out, "orvane_scans_per_second", "gauge",
           "Receive rate over the last second in scans (packets in packet mode).", labels,
           Number(s.rate));
    Metric(&out, "orvane_run_elapsed_seconds", "gauge", "Seconds since logging began.", labels,
           Number(s.elapsedSeconds));
    // Follows the phase alone, so it is 0 again once the run has ended, even if it was stalled
    // just before.
    Metric(&out, "orvane_run_stalled", "gauge",
           "1 while no samples have come for the stall time, else 0.", labels,
           s.phase == RunPhase::kStalled ? "1" : "0");
    Metric(&out, "orvane_run_ended", "gauge", "1 once the run has ended, else 0.", labels,
           s.phase == RunPhase::kEnded ? "1" : "0");
    // The module's own figures: absent until known, never a guessed 0.
    if (s.moduleCountKnown) {
        // Left out rather than written as 0, because a 0 would read as a module that acquired
        // nothing.
        Metric(&out, "orvane_module_samples_acquired_total", "counter",
               "Samples (packets) the module says it acquired, as last read from it.", labels,
               std::to_string(s.moduleAcquired));
    }
    // Measured at the end, so the line is missing during the run; a 0 here is a measured result.
    if (s.lossMeasured) {
        Metric(&out, "orvane_samples_lost_total", "counter",
               "Samples (packets) the module acquired that never arrived, measured at the end.",
               labels, std::to_string(s.samplesLost));
    }
    Metric(&out, "orvane_write_queue_bytes", "gauge",
           "Bytes received and not yet written to the sample files.", labels,
           std::to_string(s.queuedBytes));
    Metric(&out, "orvane_write_queue_size_bytes", "gauge", "Size of the library's write queue.",
           labels, std::to_string(s.queueBytes));
    // The state holds milliseconds and the metric's name promises seconds: 250 becomes "0.250".
    Metric(&out, "orvane_slowest_write_seconds", "gauge",
           "Longest single piece of disk work (write, flush, file change) in the last minute.",
           labels, Number(s.slowestWriteMs / 1000.0));
    // While the runway is negative, both disk lines are left out; a runway of 0 is a real figure
    // and is written.
    if (s.runwaySeconds >= 0) {
        Metric(&out, "orvane_disk_free_bytes", "gauge", "Free bytes on the run folder's disk.",
               labels, Number(s.diskFreeBytes));
        Metric(&out, "orvane_disk_runway_seconds", "gauge",
               "Seconds until the disk is full at the run's data rate.", labels,
               Number(s.runwaySeconds));
    }
    return out;
}

}  // namespace orvane::tools::live
