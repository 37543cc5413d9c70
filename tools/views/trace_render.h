// /traces as JSON and /window.csv: a window of the run's last scans, reduced to columns for
// drawing, or in full as CSV rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/base/json.h"
#include "tools/views/run_description.h"
#include "tools/views/sample_tail.h"

namespace orvane::tools::live {

// The window's scans in at most `columns` columns per channel, each with its lowest and
// highest value in the channel's unit (by the run's scale of that channel, or --volts; a
// channel without one in codes), and how each channel is shown ("scales": name, unit,
// whether it is scaled and from where, the range of its codes). Packet-mode runs, and
// windows without a whole scan, have no columns.
std::string RenderTracesJson(const RunDescription& description, const SampleTail& window,
                             uint32_t columns);

// The unit every channel of the run is shown in, or null when they differ.
Json ValueUnitOf(const RunDescription& description);

// The window's scans as dump writes them: "scan,time_s,ch0,..." with the scan numbers of
// the run; only the channels in `shown` (all when it is empty), in the run's order.
std::string RenderWindowCsv(const RunDescription& description, const SampleTail& window,
                            const std::vector<int>& shown = {});

}  // namespace orvane::tools::live
