/*
 * Turns one snapshot of a run into two machine-readable texts. The JSON starts from the summary
 * when there is one, or else from a copy of the metadata overlaid with the live counts, and then
 * takes the same live fields either way. The metrics text reads the snapshot directly and never
 * looks at the summary. In both, a negative time or size in the state stands for a value not yet
 * known, and is turned into null, zero or an absent gauge rather than shown.
 */
#include "tools/views/status_render.h"

#include <cstdio>

#include "tools/views/metrics_text.h"
#include "tools/views/trace_render.h"

namespace orvane::tools::live {

// Divides scans by the seconds of data: 5000 scans over 2.5 seconds give 2000. With a summary the
// time comes from it, and so do the scans, except in packet mode, where the state's own count is
// used.
double RunAverageRate(const RunState& s, const Json* summary) {
    const double seconds = summary ? (*summary)["data_seconds"].AsNumber() : s.sinceFirstSample;
    // Written as a negated comparison so that zero, the negative value that stands for no sample
    // yet, and NaN all give 0 instead of a meaningless division.
    if (!(seconds > 0)) return 0.0;
    const double scans = summary && !s.packetMode ? (*summary)["scans"].AsNumber() : s.scans;
    return scans / seconds;
}

std::string RenderStatusJson(const RunDescription& d, const RunState& s, const RunFiles& f,
                             const Json* summary, const std::string& endTime) {
    const bool ended = s.phase == RunPhase::kEnded;
    // At least 1 in every case, since it divides the sample count below: packet mode counts each
    // packet as one, and a channel count under 1 must not become a zero divisor.
    const uint64_t perScan =
        s.packetMode || d.metadata.channels < 1 ? 1 : static_cast<uint64_t>(d.metadata.channels);
    Json json;
    if (summary) {
        // The end as the summary tells it: the counts of the files, the check, the reason.
        json = *summary;
    } else {
        // The metadata as it stands now: the counts received so far, the files so far.
        RunMetadata m = d.metadata;
        // The list is rebuilt from the files known now, relative to the run's folder; without the
        // clearing, names already in the copied metadata would stay beside the new ones.
        m.files.clear();
        for (const SampleFile& file : f.files) m.files.push_back(RelativeTo(file.path, d.folder));
        m.samples = s.samples;
        // Ten samples over four channels make 2 whole scans, with 2 samples left over as the
        // partial scan.
        m.scans = s.samples / perScan;
        m.partialScanSamples = s.packetMode ? 0 : s.samples % perScan;
        m.endTime = ended ? endTime : "";
        m.endReason = ended ? s.endReason : "";
        m.moduleCountKnown = s.moduleCountKnown;
        m.moduleAcquired = s.moduleAcquired;
        m.lossMeasured = s.lossMeasured;
        m.samplesLost = s.samplesLost;
        json = m.ToJson();
        // The summary's fields, as far as they are known while the run goes on.
        json.Set("stopped", ended ? Json(s.endReason) : Json());
        json.Set("seconds", s.elapsedSeconds);
        json.Set("data_seconds", s.sinceFirstSample < 0 ? 0.0 : s.sinceFirstSample);
        json.Set("folder", d.folder);
        json.Set("metadata", d.metadataPath);
        json.Set("library_log", d.libraryLogPath.empty() ? Json() : Json(d.libraryLogPath));
        json.Set("received", s.samples);
        json.Set("bytes", f.bytes);
    }

    // The live state. While the run goes on the rate is that of the last few seconds;
    // once it ended, the run's average.
    json.Set("state", PhaseName(s.phase));
    Json markers = Json::Array();
    for (const ModuleMarker& marker : s.markers) markers.Push(marker.ToJson());
    json.Set("markers", markers);
    json.Set("summary_ready", summary != nullptr);
    json.Set("unit", s.Unit());
    json.Set("value_unit", ValueUnitOf(d));
    const double average = RunAverageRate(s, summary);
    json.Set("scans_per_second", ended ? average : s.averagedRate);
    json.Set("rate_seconds", ended ? Json() : Json(kAveragedRateSeconds));
    json.Set("average_scans_per_second", average);
    json.Set("seconds_without_data", s.secondsWithoutData);
    // An ended run has no time left to tell, so it takes the same negative value as an unknown
    // remainder and comes out as null.
    const double left = ended ? -1 : s.SecondsLeft();
    json.Set("seconds_left", left < 0 ? Json() : Json(left));
    json.Set("target_scans", s.targetScans);
    json.Set("duration_seconds", s.durationSeconds);
    // This refers into json itself, so use it only up to the next Set, which could move the
    // fields. The conditional below yields a copy of the last entry before that Set runs.
    const Json& files = json["files"];
    const bool any = files.type() == Json::Type::kArray && !files.items().empty();
    json.Set(ended ? "last_file" : "current_file", any ? files.items().back() : Json());
    // How the run keeps up: the library's write queue, its slowest disk work of the last
    // minute, and the disk's free space and how long it lasts at the run's rate.
    json.Set("write_queue_bytes", s.queuedBytes);
    json.Set("write_queue_size_bytes", s.queueBytes);
    json.Set("slowest_write_ms", s.slowestWriteMs);
    // Free space and runway are tested separately, because the free bytes can be known while no
    // runway can be worked out yet.
    json.Set("disk_free_bytes", s.diskFreeBytes < 0 ? Json() : Json(s.diskFreeBytes));
    json.Set("disk_runway_seconds", s.runwaySeconds < 0 ? Json() : Json(s.runwaySeconds));
    return json.Write() + "\n";
}

namespace {

// A module's id as the page shows it: "0x" and upper-case hex digits.
std::string HexId(int64_t id) {
    char text[24];
    // The cast keeps all 64 bits, so a negative id prints as its two's complement; 255 gives
    // "0xFF". The longest result, two characters of prefix, 16 digits and the terminating zero,
    // fits in the buffer.
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(id));
    return text;
}

}  // namespace

std::string RenderMetrics(const RunDescription& d, const RunState& s, const RunFiles& f,
                          const MetricTimes& times) {
    MetricsText out({{"module", d.metadata.address}});
    const Json& identity = d.metadata.identity;
    // A run whose module has not been identified still gets this line, with name and id as empty
    // labels, so the set of labels stays the same.
    out.Info("orvane_run_info", "The run's module and settings (the value is always 1).",
             {{"name", identity.IsNull() ? "" : identity["name"].AsString()},
              {"id", identity.IsNull() ? "" : HexId(identity["id"].AsInteger())},
              {"address", d.metadata.address},
              {"channels", std::to_string(d.metadata.channels)},
              {"rate", MetricsText::Number(d.metadata.rate)},
              {"packet_mode", d.metadata.packetMode ? "1" : "0"}});
    out.Counter("orvane_scans_total",
                s.packetMode ? "Packets received from the module (packet mode)."
                             : "Whole scans received from the module.",
                static_cast<double>(s.scans));
    out.Counter("orvane_samples_total",
                s.packetMode ? "Packets received from the module (packet mode)."
                             : "Samples received from the module.",
                static_cast<double>(s.samples));
    out.Counter("orvane_file_bytes_total", "Bytes written to the run's sample files.",
                static_cast<double>(f.bytes));
    out.Counter("orvane_files_total", "Sample files the run has begun.",
                static_cast<double>(f.files.size()));
    out.Gauge("orvane_run_start_timestamp_seconds", "When logging began, in Unix time.",
              times.runStart);
    const char* lastHelp = "When the received count last grew, in Unix time.";
    // The state holds how long data has been missing, not when it last came, so the moment is
    // worked back from this scrape's time: a scrape at 1000 with 2.5 seconds of silence gives
    // 997.5. Before the first sample there is no such moment to tell.
    if (s.sinceFirstSample >= 0) {
        out.Gauge("orvane_last_sample_timestamp_seconds", lastHelp,
                  times.now - s.secondsWithoutData);
    } else {
        out.AbsentGauge("orvane_last_sample_timestamp_seconds", lastHelp);
    }
    // This gauge and the next are read from the one phase, so at most one of them is 1; an ended
    // run no longer counts as stalled.
    out.Gauge("orvane_run_stalled", "1 while no samples have come for the stall time, else 0.",
              s.phase == RunPhase::kStalled ? 1 : 0);
    out.Gauge("orvane_run_ended", "1 once the run has ended, else 0.",
              s.phase == RunPhase::kEnded ? 1 : 0);
    // The module's own figures: absent until known, never a guessed 0.
    if (s.moduleCountKnown) {
        out.Counter("orvane_module_samples_acquired_total",
                    "Samples (packets) the module says it acquired, as last read from it.",
                    static_cast<double>(s.moduleAcquired));
    }
    if (s.lossMeasured) {
        out.Counter(
            "orvane_samples_lost_total",
            "Samples (packets) the module acquired that never arrived, measured at the end.",
            static_cast<double>(s.samplesLost));
    }
    out.Gauge("orvane_write_queue_bytes", "Bytes received and not yet written to the sample files.",
              static_cast<double>(s.queuedBytes));
    out.Gauge("orvane_write_queue_size_bytes", "Size of the library's write queue.",
              static_cast<double>(s.queueBytes));
    // Kept in milliseconds in the state but told in seconds, as the metric's name says: 250 ms
    // becomes 0.25.
    out.Gauge("orvane_slowest_write_seconds",
              "Longest single piece of disk work (write, flush, file change) in the last minute.",
              s.slowestWriteMs / 1000.0);
    const char* runwayHelp = "Seconds until the disk is full at the run's data rate.";
    if (s.runwaySeconds >= 0) {
        out.Gauge("orvane_disk_free_bytes", "Free bytes on the run folder's disk.",
                  s.diskFreeBytes);
        out.Gauge("orvane_disk_runway_seconds", runwayHelp, s.runwaySeconds);
    } else {
        out.AbsentGauge("orvane_disk_runway_seconds", runwayHelp);
    }
    return out.text();
}

}  // namespace orvane::tools::live
