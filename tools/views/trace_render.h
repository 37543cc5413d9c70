// /traces as JSON and /window.csv: a window of the run's last scans, reduced to columns for
// drawing, or in full as CSV rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/views/run_description.h"
#include "tools/views/sample_tail.h"

namespace orvane::tools::live {

// The window's scans in at most `columns` columns per channel, each with its lowest and
// highest value in the run's unit (codes, or volts with --volts). Packet-mode runs, and
// windows without a whole scan, have no columns.
std::string RenderTracesJson(const RunDescription& description, const SampleTail& window,
                             uint32_t columns);

// The window's scans as dump writes them: "scan,time_s,ch0,..." with the scan numbers of
// the run; only the channels in `shown` (all when it is empty), in the run's order.
std::string RenderWindowCsv(const RunDescription& description, const SampleTail& window,
                            const std::vector<int>& shown = {});

}  // namespace orvane::tools::live
