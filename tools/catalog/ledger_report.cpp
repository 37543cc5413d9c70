/*
 * Renders ledger rows as text in two forms: an aligned table for people and gauge families for
 * Prometheus. Both are pure functions of the rows, keep their order and touch no catalog. An
 * unknown count stays distinct from zero in both: the table shows a dash, the metrics leave the
 * sample out.
 */
#include "tools/catalog/ledger_report.h"

#include <algorithm>

#include "tools/views/metrics_text.h"

namespace orvane::tools::catalog {

namespace {

using live::MetricsText;

// A count of 0 gives "0"; only a missing one gives "-".
std::string Count(const std::optional<int64_t>& value) {
    return value ? std::to_string(*value) : "-";
}

// Builds the braces and labels of one sample, such as
// {service="...",run="7",module="m",stage="logged"}. Without an extra name the set ends after
// module. The values are escaped, the extra name is not, so it must be a valid label name already.
std::string Labels(const LedgerRow& row, const std::string& extraName = "",
                   const std::string& extraValue = "") {
    std::string labels = "service=\"" + MetricsText::Escape(row.service) + "\",run=\"" +
                         MetricsText::Escape(row.runId) + "\",module=\"" +
                         MetricsText::Escape(row.module) + "\"";
    if (!extraName.empty())
        labels += "," + extraName + "=\"" + MetricsText::Escape(extraValue) + "\"";
    return "{" + labels + "}";
}

// Called once per family, ahead of its samples: the text format allows one HELP and one TYPE line
// per name and wants a family's lines together. That is why the metrics loop over the rows once
// for each family.
void Family(std::string* text, const std::string& name, const std::string& help) {
    *text += "# HELP " + name + " " + help + "\n# TYPE " + name + " gauge\n";
}

}  // namespace

std::string LedgerTable(const std::vector<LedgerRow>& rows) {
    // The header is the first line of cells and sets the number of columns, so a column added here
    // needs its cell in each row below, in the same place.
    std::vector<std::vector<std::string>> cells = {
        {"module", "acquired", "logged", "copied", "verified", "lost", "files", "verified files"}};
    for (const LedgerRow& row : rows) {
        cells.push_back({row.module, Count(row.acquired), std::to_string(row.logged),
                         std::to_string(row.copied), std::to_string(row.verified), Count(row.lost),
                         std::to_string(row.files), std::to_string(row.filesVerified)});
    }
    std::vector<size_t> widths(cells[0].size(), 0);
    for (const auto& line : cells) {
        for (size_t c = 0; c < line.size(); ++c) widths[c] = std::max(widths[c], line[c].size());
    }
    std::string text;
    for (const auto& line : cells) {
        for (size_t c = 0; c < line.size(); ++c) {
            // Pads the cell to its column's widest: under "acquired" (8 wide) a count of "120"
            // gets 5 spaces, after the 2 that part the columns.
            const std::string pad(widths[c] - line[c].size(), ' ');
            // Names to the left, counts to the right.
            text += c == 0 ? line[c] + pad : "  " + pad + line[c];
        }
        text += "\n";
    }
    return text;
}

std::string LedgerMetrics(const std::vector<LedgerRow>& rows) {
    std::string text;
    Family(&text, "orvane_catalog_samples",
           "Samples of a module at each stage: acquired by the module, logged on the host, "
           "copied to central storage, verified there by checksum");
    for (const LedgerRow& row : rows) {
        // A zero here would read as a module that answered and had acquired nothing.
        if (row.acquired) {
            text += "orvane_catalog_samples" + Labels(row, "stage", "acquired") + " " +
                    MetricsText::Number(static_cast<double>(*row.acquired)) + "\n";
        }
        const std::pair<const char*, int64_t> stages[] = {
            {"logged", row.logged}, {"copied", row.copied}, {"verified", row.verified}};
        for (const auto& [stage, count] : stages) {
            text += "orvane_catalog_samples" + Labels(row, "stage", stage) + " " +
                    MetricsText::Number(static_cast<double>(count)) + "\n";
        }
    }
    Family(&text, "orvane_catalog_samples_lost",
           "Samples the module acquired that never reached the host, once measured");
    for (const LedgerRow& row : rows) {
        // With no row measured, the family still has its HELP and TYPE lines but no samples.
        if (!row.lost) continue;
        text += "orvane_catalog_samples_lost" + Labels(row) + " " +
                MetricsText::Number(static_cast<double>(*row.lost)) + "\n";
    }
    Family(&text, "orvane_catalog_files",
           "Files of a module: listed by its service, copied to central storage, verified");
    for (const LedgerRow& row : rows) {
        const std::pair<const char*, int> states[] = {
            {"listed", row.files}, {"copied", row.filesCopied}, {"verified", row.filesVerified}};
        for (const auto& [state, count] : states) {
            text += "orvane_catalog_files" + Labels(row, "state", state) + " " +
                    std::to_string(count) + "\n";
        }
    }
    return text;
}

}  // namespace orvane::tools::catalog
