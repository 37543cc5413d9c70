/*
 * Turns the status JSON of the runs into metrics text, one family after another.
 * RenderServiceMetrics writes the two run counts itself, then calls Families once per family, and
 * each call walks all modules of all runs. Both append to the same string, so the order of the
 * calls is the order of the output.
 */
#include "tools/views/service_metrics.h"

#include <functional>

#include "tools/views/metrics_text.h"

namespace orvane::tools {

namespace {

using live::MetricsText;

// Holds a reference to the statuses, not a copy, so the vector must outlive this object.
class Families {
public:
    explicit Families(const std::vector<Json>& statuses) : statuses_(statuses) {}

    // One family, a sample for each module of each run; a module whose field `known` is
    // null (not known yet) has no sample in it.
    void Add(const std::string& name, const char* type, const std::string& help,
             const std::function<double(const Json&)>& value, const char* known = nullptr,
             const std::function<std::string(const Json&)>& extra = nullptr) {
        // The header is written once, ahead of the family's samples, and appears even when no
        // module has a value. The text format wants a family's lines together, which is why the
        // loops over runs and modules sit inside the family.
        out_ += "# HELP " + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
        for (const Json& status : statuses_) {
            for (const Json& module : status["modules"].items()) {
                // Checked before `value` is called, so a null field gives no line rather than a
                // made-up number.
                if (known && module[known].IsNull()) continue;
                // A run r1 with module m and value 3 gives name{run="r1",module="m"} 3. Ids and
                // names go through Escape because they stand between quotes.
                out_ += name + "{run=\"" + MetricsText::Escape(status["id"].AsString()) +
                        "\",module=\"" + MetricsText::Escape(module["name"].AsString()) + "\"" +
                        (extra ? extra(module) : std::string()) + "} " +
                        MetricsText::Number(value(module)) + "\n";
            }
        }
    }
    // A family whose value is the module's field `key`, absent while it is null.
    void Field(const std::string& name, const char* type, const std::string& help,
               const char* key) {
        // The key serves twice: to read the value and, as `known`, to skip modules where it is
        // null.
        Add(
            name, type, help, [key](const Json& m) { return m[key].AsNumber(); }, key);
    }
    std::string& text() { return out_; }

private:
    const std::vector<Json>& statuses_;
    std::string out_;
};

// A stalled module still counts as logging, so it shows 1 in both orvane_module_logging and
// orvane_run_stalled.
bool Logging(const Json& module) {
    const std::string& state = module["state"].AsString();
    return state == "waiting" || state == "receiving" || state == "stalled";
}

}  // namespace

std::string RenderServiceMetrics(const std::vector<Json>& statuses, int running) {
    Families families(statuses);
    // Must stay a reference: lines added to a copy would be missing from the text that Add
    // extends.
    std::string& out = families.text();
    out +=
        "# HELP orvane_service_runs Runs of this service, by state.\n"
        "# TYPE orvane_service_runs gauge\n";
    out += "orvane_service_runs{state=\"running\"} " + std::to_string(running) + "\n";
    // Whatever is not running counts as ended: 5 statuses with 2 running give 3. `running` must
    // therefore count runs that are among `statuses`, or the difference is wrong.
    out += "orvane_service_runs{state=\"ended\"} " +
           std::to_string(static_cast<int>(statuses.size()) - running) + "\n";
    // The value is a constant 1; the facts are in the labels. The extra text starts with a comma
    // because it follows the module label inside the braces.
    families.Add(
        "orvane_run_info", "gauge", "The module of a run: its address, channels and rate.",
        [](const Json&) { return 1.0; }, nullptr,
        [](const Json& m) {
            return ",address=\"" + MetricsText::Escape(m["address"].AsString()) + "\",channels=\"" +
                   MetricsText::Number(m["channels"].AsNumber()) + "\",rate=\"" +
                   MetricsText::Number(m["requested_rate"].AsNumber()) + "\"";
        });
    families.Field("orvane_samples_total", "counter",
                   "Samples (packets in packet mode) received from the module in the run.",
                   "samples");
    families.Field("orvane_scans_total", "counter",
                   "Whole scans (packets) received from the module.", "scans");
    families.Add("orvane_module_logging", "gauge", "1 while the module's acquisition runs, else 0.",
                 [](const Json& m) { return Logging(m) ? 1.0 : 0.0; });
    // No `known` field is given here, so every module has a sample, 0 when it is not stalled.
    families.Add("orvane_run_stalled", "gauge",
                 "1 while no samples have come from the module for the stall time, else 0.",
                 [](const Json& m) { return m["state"].AsString() == "stalled" ? 1.0 : 0.0; });
    families.Field("orvane_last_sample_timestamp_seconds", "gauge",
                   "When the module's received count last grew, in Unix time.",
                   "last_sample_unix_time");
    families.Field("orvane_module_samples_acquired_total", "counter",
                   "Samples the module says it acquired in the run (once it answered).",
                   "module_acquired");
    // Absent while null, so a loss not yet measured cannot be mistaken for a loss of zero.
    families.Field("orvane_samples_lost_total", "counter",
                   "Samples the module acquired that never reached the files (once measured, "
                   "at the module's end).",
                   "samples_lost");
    families.Field("orvane_write_queue_bytes", "gauge",
                   "Bytes received from the module and not yet written to its files.",
                   "write_queue_bytes");
    families.Field("orvane_write_queue_size_bytes", "gauge",
                   "Size of the library's write queue for the module.", "write_queue_size_bytes");
    families.Field("orvane_slowest_write_seconds", "gauge",
                   "Longest single piece of the module's disk work (write, flush, file change) "
                   "in the last minute.",
                   "slowest_write_seconds");
    families.Field("orvane_disk_free_bytes", "gauge", "Free bytes on the module's folder's disk.",
                   "disk_free_bytes");
    families.Field("orvane_disk_runway_seconds", "gauge",
                   "Seconds until the disk is full at the module's data rate.",
                   "disk_runway_seconds");
    // Returns a copy, since `out` refers to a string inside `families`, which ends with this call.
    return out;
}

}  // namespace orvane::tools
