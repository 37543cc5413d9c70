/*
 * Builds a Prometheus exposition as one growing string. Each public writer first appends a
 * family's HELP and TYPE lines, then at most one sample, so the order of calls is the order of the
 * text. Labels given at construction precede a sample's own, and both pass through Escape.
 */
#include "tools/views/metrics_text.h"

#include <cmath>
#include <cstdio>

namespace orvane::tools::live {

std::string MetricsText::Escape(const std::string& value) {
    std::string out;
    // Works byte by byte; UTF-8 text passes unchanged, as the bytes of its multi-byte characters
    // never equal these ASCII ones.
    for (char c : value) {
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

std::string MetricsText::Number(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
    char text[40];
    // Below 2^53 whole values print without exponent or fraction: 3.0 gives "3". Others use 17
    // significant digits, enough to read the same double back: 0.1 gives "0.10000000000000001".
    if (value == std::floor(value) && std::fabs(value) < 9.007199254740992e15) {
        std::snprintf(text, sizeof text, "%.0f", value);
    } else {
        std::snprintf(text, sizeof text, "%.17g", value);
    }
    return text;
}

void MetricsText::Family(const std::string& name, const char* type, const std::string& help) {
    // A help text escapes backslash and line feed only.
    std::string escaped;
    for (char c : help) escaped += c == '\\' ? "\\\\" : c == '\n' ? "\\n" : std::string(1, c);
    text_ += "# HELP " + name + " " + escaped + "\n";
    text_ += "# TYPE " + name + " " + type + "\n";
}

void MetricsText::Sample(const std::string& name, const MetricLabels& extra, double value) {
    text_ += name;
    std::string labels;
    // Labels {a: 1} with extra {b: 2} give name{a="1",b="2"}. The sets are joined, not merged, so
    // their keys must differ. Without labels the braces are left out.
    const MetricLabels* sets[] = {&labels_, &extra};
    for (const MetricLabels* set : sets) {
        for (const auto& [key, text] : *set) {
            labels += (labels.empty() ? "" : ",") + key + "=\"" + Escape(text) + "\"";
        }
    }
    if (!labels.empty()) text_ += "{" + labels + "}";
    text_ += " " + Number(value) + "\n";
}

void MetricsText::Counter(const std::string& name, const std::string& help, double value) {
    Family(name, "counter", help);
    Sample(name, {}, value);
}

void MetricsText::Gauge(const std::string& name, const std::string& help, double value) {
    Family(name, "gauge", help);
    Sample(name, {}, value);
}

void MetricsText::AbsentGauge(const std::string& name, const std::string& help) {
    Family(name, "gauge", help);
}

void MetricsText::Info(const std::string& name, const std::string& help,
                       const MetricLabels& labels) {
    Family(name, "gauge", help);
    Sample(name, labels, 1);
}

}  // namespace orvane::tools::live
