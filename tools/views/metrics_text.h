// The Prometheus text format, written one family at a time: each with its HELP and TYPE
// lines, then its samples. Counters end in "_total", timestamps in "_timestamp_seconds"
// (seconds since the Unix epoch), and what describes a target is an "_info" gauge of 1
// with the description in its labels.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace orvane::tools::live {

using MetricLabels = std::vector<std::pair<std::string, std::string>>;

class MetricsText {
public:
    // `labels` go on every sample written.
    explicit MetricsText(MetricLabels labels) : labels_(std::move(labels)) {}

    void Counter(const std::string& name, const std::string& help, double value);
    void Gauge(const std::string& name, const std::string& help, double value);
    // A gauge that has no value yet: its HELP and TYPE, no sample.
    void AbsentGauge(const std::string& name, const std::string& help);
    // An info metric: a gauge of 1 whose labels say what the target is.
    void Info(const std::string& name, const std::string& help, const MetricLabels& labels);

    const std::string& text() const { return text_; }

    // A label value with backslash, double quote and line feed escaped.
    static std::string Escape(const std::string& value);
    // A sample value: integers in full, others with up to 17 significant digits.
    static std::string Number(double value);

private:
    void Family(const std::string& name, const char* type, const std::string& help);
    void Sample(const std::string& name, const MetricLabels& extra, double value);

    MetricLabels labels_;
    std::string text_;
};

}  // namespace orvane::tools::live
